/*
 * Keeps two descriptions of a node's place in step: the absolute position and size held by the
 * owner, and the margins and fractions stored here relative to the parent. The setters for
 * position, size and percents write the owner first and then derive the stored margins from the
 * result. refreshLayout goes the other way: it computes position and size from the stored values
 * and the parent's present content size, writes them to the owner and goes on to the children.
 * Edges and flags select which stored values count, so a flag has to be set before the percent
 * that should take effect at once. Without a parent there is nothing to measure against, and
 * margins and fractions stay as they were.
 */
#include "ui/layout/LayoutComponent.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/node/Node.h"
#include "ui/helper/Helper.h"
#include "ui/page/PageView.h"

#include <algorithm>
#include <new>
#include <typeinfo>

namespace stage2d::ui {

const char* const LayoutComponent::kComponentName = "__ui_layout";

LayoutComponent::LayoutComponent() { _name = kComponentName; }

LayoutComponent* LayoutComponent::create() {
    // The nothrow form gives null when memory runs out, and the && below then keeps init from
    // being called on it.
    auto* component = new (std::nothrow) LayoutComponent();
    return autoreleasedOrNull(component, component && component->init());
}

LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node) {
    if (!node) return nullptr;
    // The cast means that a component of another class under the same name is not handed out. A
    // new one is then tried, and the result is null if the node does not accept it.
    if (auto* found = dynamic_cast<LayoutComponent*>(node->getComponent(kComponentName))) return found;
    LayoutComponent* component = create();
    if (component && node->addComponent(component)) return component;
    return nullptr;
}

Node* LayoutComponent::ownerParent() const { return _owner ? _owner->getParent() : nullptr; }

// --- edges and flags: the exclusive pairs ----------------------------------------------------------

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge) {
    _horizontalEdge = edge;
    // An edge and a percent position would both decide x, so picking an edge switches the percent
    // off, and setPositionPercentXEnabled does the reverse. NONE leaves the flag alone. The
    // fraction itself survives, since CENTER reads it.
    if (edge != HorizontalEdge::NONE) _usingPositionPercentX = false;
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge) {
    _verticalEdge = edge;
    if (edge != VerticalEdge::NONE) _usingPositionPercentY = false;
}

void LayoutComponent::setPositionPercentXEnabled(bool enabled) {
    _usingPositionPercentX = enabled;
    if (enabled) _horizontalEdge = HorizontalEdge::NONE;
}

void LayoutComponent::setPositionPercentYEnabled(bool enabled) {
    _usingPositionPercentY = enabled;
    if (enabled) _verticalEdge = VerticalEdge::NONE;
}

void LayoutComponent::setPercentWidthEnabled(bool enabled) {
    _usingPercentWidth = enabled;
    // Percent and stretch are two rules for one width, so switching one on switches the other off.
    // Switching one off does not bring the other back.
    if (enabled) _usingStretchWidth = false;
}

void LayoutComponent::setPercentHeightEnabled(bool enabled) {
    _usingPercentHeight = enabled;
    if (enabled) _usingStretchHeight = false;
}

void LayoutComponent::setStretchWidthEnabled(bool enabled) {
    _usingStretchWidth = enabled;
    if (enabled) _usingPercentWidth = false;
}

void LayoutComponent::setStretchHeightEnabled(bool enabled) {
    _usingStretchHeight = enabled;
    if (enabled) _usingPercentHeight = false;
}

void LayoutComponent::setUsingPercentContentSize(bool enabled) {
    _usingPercentWidth = enabled;
    _usingPercentHeight = enabled;
}

// --- margins from the owner ------------------------------------------------------------------------

void LayoutComponent::refreshHorizontalMargin() {
    Node* parent = ownerParent();
    if (!parent) return;
    const float x = _owner->getPosition().x;
    const float ax = _owner->getAnchorPoint().x;
    const float w = _owner->getContentSize().width;
    // Margins run from the owner's borders, not from its anchor. With x = 50, anchor 0.5, width 40
    // and a parent 200 wide, the left margin is 50 - 20 = 30 and the right one 200 - (50 + 20) =
    // 130.
    _leftMargin = x - ax * w;
    _rightMargin = parent->getContentSize().width - (x + (1.0f - ax) * w);
}

void LayoutComponent::refreshVerticalMargin() {
    Node* parent = ownerParent();
    if (!parent) return;
    const float y = _owner->getPosition().y;
    const float ay = _owner->getAnchorPoint().y;
    const float h = _owner->getContentSize().height;
    // The origin is at the bottom, so bottom is computed as left is and top as right is.
    _bottomMargin = y - ay * h;
    _topMargin = parent->getContentSize().height - (y + (1.0f - ay) * h);
}

// --- percents ----------------------------------------------------------------------------------------

void LayoutComponent::setPositionPercentX(float percent) {
    _positionPercentX = percent;
    // The fraction is stored even when no rule uses it yet; a later refreshLayout can then pick it
    // up. CENTER counts as a user because it places the owner by this same fraction.
    if (!(_usingPositionPercentX || _horizontalEdge == HorizontalEdge::CENTER)) return;
    Node* parent = ownerParent();
    if (!parent) return;
    _owner->setPositionX(parent->getContentSize().width * percent);
    // The margins have to follow the move, or a later switch to a pinned edge would pull the owner
    // back to its old place.
    refreshHorizontalMargin();
}

void LayoutComponent::setPositionPercentY(float percent) {
    _positionPercentY = percent;
    if (!(_usingPositionPercentY || _verticalEdge == VerticalEdge::CENTER)) return;
    Node* parent = ownerParent();
    if (!parent) return;
    _owner->setPositionY(parent->getContentSize().height * percent);
    refreshVerticalMargin();
}

void LayoutComponent::setPercentWidth(float percent) {
    _percentWidth = percent;
    if (!_usingPercentWidth) return;
    Node* parent = ownerParent();
    if (!parent) return;
    // Only the width changes; the position stays, so the owner grows or shrinks around its anchor
    // and both horizontal margins change.
    _owner->setContentSize(Size(parent->getContentSize().width * percent, _owner->getContentSize().height));
    refreshHorizontalMargin();
}

void LayoutComponent::setPercentHeight(float percent) {
    _percentHeight = percent;
    if (!_usingPercentHeight) return;
    Node* parent = ownerParent();
    if (!parent) return;
    _owner->setContentSize(Size(_owner->getContentSize().width, parent->getContentSize().height * percent));
    refreshVerticalMargin();
}

void LayoutComponent::setPercentContentSize(const Vec2& percent) {
    // Each axis checks its own flag, so one may resize the owner while the other only stores its
    // fraction.
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

// --- the owner ---------------------------------------------------------------------------------------

// Without an owner there is nothing to read: zero values.
const Vec2& LayoutComponent::getPosition() const { return _owner ? _owner->getPosition() : Vec2::ZERO; }

void LayoutComponent::setPosition(const Vec2& position) {
    if (!_owner) return;
    Node* parent = ownerParent();
    if (!parent) {
        // Without a parent the position is taken as given, and fractions and margins keep their
        // earlier values.
        _owner->setPosition(position);
        return;
    }
    Vec2 p = position;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        // Stored whichever rule is active, so a later pass by percent lands on the same spot: x =
        // 60 in a parent 240 wide gives 0.25.
        _positionPercentX = p.x / parentSize.width;
    } else {
        _positionPercentX = 0.0f;
        // A parent of zero width allows no division. If x follows the fraction it becomes 0, which
        // is what refreshLayout would compute too; otherwise the requested x stands.
        if (_usingPositionPercentX || _horizontalEdge == HorizontalEdge::CENTER) p.x = 0.0f;
    }
    if (parentSize.height != 0.0f) {
        _positionPercentY = p.y / parentSize.height;
    } else {
        _positionPercentY = 0.0f;
        if (_usingPositionPercentY || _verticalEdge == VerticalEdge::CENTER) p.y = 0.0f;
    }
    _owner->setPosition(p);
    // The margins are read back from the owner, so this must come after setPosition.
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

const Vec2& LayoutComponent::getAnchorPosition() const { return _owner ? _owner->getAnchorPoint() : Vec2::ZERO; }

void LayoutComponent::setAnchorPosition(const Vec2& point) {
    if (!_owner) return;
    // Moving the anchor alone would shift the box on screen, so the shift is measured and added to
    // the position. An unscaled, unrotated owner 100 wide at x = 10 whose anchor goes from 0 to
    // 0.5 has its box origin move from 10 to -40, so x becomes 10 + 50 = 60. Going through
    // setPosition also renews fractions and margins.
    const Rect oldBox = _owner->getBoundingBox();
    _owner->setAnchorPoint(point);
    const Rect newBox = _owner->getBoundingBox();
    setPosition(_owner->getPosition() + (oldBox.origin - newBox.origin));
}

const Size& LayoutComponent::getSize() const { return _owner ? _owner->getContentSize() : Size::ZERO; }

void LayoutComponent::setSize(const Size& size) {
    if (!_owner) return;
    Node* parent = ownerParent();
    if (!parent) {
        _owner->setContentSize(size);
        return;
    }
    Size s = size;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        _percentWidth = s.width / parentSize.width;
    } else {
        _percentWidth = 0.0f;
        // Under CENTER a stretched width comes from the margins and not from the fraction, so it
        // is left out of this rule.
        if (_usingPercentWidth || (_horizontalEdge != HorizontalEdge::CENTER && _usingStretchWidth)) s.width = 0.0f;
    }
    if (parentSize.height != 0.0f) {
        _percentHeight = s.height / parentSize.height;
    } else {
        _percentHeight = 0.0f;
        if (_usingPercentHeight || (_verticalEdge != VerticalEdge::CENTER && _usingStretchHeight)) s.height = 0.0f;
    }
    _owner->setContentSize(s);
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

void LayoutComponent::setSizeWidth(float width) {
    if (!_owner) return;
    // The height passes through unchanged, and only the horizontal fraction and margins are
    // renewed.
    Size s(width, _owner->getContentSize().height);
    Node* parent = ownerParent();
    if (parent) {
        const float parentWidth = parent->getContentSize().width;
        if (parentWidth != 0.0f) {
            _percentWidth = width / parentWidth;
        } else {
            _percentWidth = 0.0f;
            if (_usingPercentWidth) s.width = 0.0f;
        }
    }
    _owner->setContentSize(s);
    refreshHorizontalMargin();
}

void LayoutComponent::setSizeHeight(float height) {
    if (!_owner) return;
    Size s(_owner->getContentSize().width, height);
    Node* parent = ownerParent();
    if (parent) {
        const float parentHeight = parent->getContentSize().height;
        if (parentHeight != 0.0f) {
            _percentHeight = height / parentHeight;
        } else {
            _percentHeight = 0.0f;
            if (_usingPercentHeight) s.height = 0.0f;
        }
    }
    _owner->setContentSize(s);
    refreshVerticalMargin();
}

// --- the pass ----------------------------------------------------------------------------------------

void LayoutComponent::refreshLayout() {
    // An inactive component skips the whole pass, the children included.
    if (!_active || !_owner) return;
    Node* parent = ownerParent();
    if (!parent) return;
    const Size parentSize = parent->getContentSize();
    const Vec2 ap = _owner->getAnchorPoint();
    // Position and size are worked out on local copies and written once at the end, so the owner
    // is never seen half updated by the steps between.
    Vec2 position = _owner->getPosition();
    Size size = _owner->getContentSize();

    switch (_horizontalEdge) {
        case HorizontalEdge::NONE:
            // Percent-only mode turns stretching off here but still lets the percent flags below
            // work.
            if (_usingStretchWidth && !_isPercentOnly) {
                size.width = parentSize.width * _percentWidth;
                position.x = _leftMargin + ap.x * size.width;
            } else {
                if (_usingPositionPercentX) position.x = parentSize.width * _positionPercentX;
                if (_usingPercentWidth) size.width = parentSize.width * _percentWidth;
            }
            break;
        case HorizontalEdge::LEFT:
            // This break leaves only the switch: x and width stay as they are, but the owner's
            // children are still laid out below.
            if (_isPercentOnly) break;
            // The width has to be settled before x, which depends on it. In a parent 400 wide, a
            // fraction of 0.5, a left margin of 20 and anchor 0.5 give width 200 and x = 20 + 100
            // = 120.
            if (_usingPercentWidth || _usingStretchWidth) size.width = parentSize.width * _percentWidth;
            position.x = _leftMargin + ap.x * size.width;
            break;
        case HorizontalEdge::RIGHT:
            if (_isPercentOnly) break;
            if (_usingPercentWidth || _usingStretchWidth) size.width = parentSize.width * _percentWidth;
            // Measured back from the far border: parent 400, width 200, right margin 20 and anchor
            // 0.5 give x = 400 - (20 + 100) = 280.
            position.x = parentSize.width - (_rightMargin + (1.0f - ap.x) * size.width);
            break;
        case HorizontalEdge::CENTER:
            if (_isPercentOnly) break;
            if (_usingStretchWidth) {
                // Here the margins decide the width: 400 with margins of 30 and 50 leaves 320.
                // Margins wider than the parent give 0 instead of a negative size.
                size.width = std::max(0.0f, parentSize.width - _leftMargin - _rightMargin);
                position.x = _leftMargin + ap.x * size.width;
            } else {
                if (_usingPercentWidth) size.width = parentSize.width * _percentWidth;
                // CENTER does not imply the middle by itself: the anchor goes to the stored
                // fraction, and only 0.5 puts it at the parent's centre.
                position.x = parentSize.width * _positionPercentX;
            }
            break;
    }

    // The same rules turned by a quarter: BOTTOM works as LEFT and TOP as RIGHT. A change to one
    // switch usually needs its twin in the other.
    switch (_verticalEdge) {
        case VerticalEdge::NONE:
            if (_usingStretchHeight && !_isPercentOnly) {
                size.height = parentSize.height * _percentHeight;
                position.y = _bottomMargin + ap.y * size.height;
            } else {
                if (_usingPositionPercentY) position.y = parentSize.height * _positionPercentY;
                if (_usingPercentHeight) size.height = parentSize.height * _percentHeight;
            }
            break;
        case VerticalEdge::BOTTOM:
            if (_isPercentOnly) break;
            if (_usingPercentHeight || _usingStretchHeight) size.height = parentSize.height * _percentHeight;
            position.y = _bottomMargin + ap.y * size.height;
            break;
        case VerticalEdge::TOP:
            if (_isPercentOnly) break;
            if (_usingPercentHeight || _usingStretchHeight) size.height = parentSize.height * _percentHeight;
            position.y = parentSize.height - (_topMargin + (1.0f - ap.y) * size.height);
            break;
        case VerticalEdge::CENTER:
            if (_isPercentOnly) break;
            if (_usingStretchHeight) {
                size.height = std::max(0.0f, parentSize.height - _topMargin - _bottomMargin);
                position.y = _bottomMargin + ap.y * size.height;
            } else {
                if (_usingPercentHeight) size.height = parentSize.height * _percentHeight;
                position.y = parentSize.height * _positionPercentY;
            }
            break;
    }

    // The new size reaches script listeners (a scroll view moves its inner
    // container), which may let go of the owner, and with it of this
    // component, or change the pages walked below: both are held, the pages
    // copied.
    const ScopedRetain keepThis(this);
    // The rest of the method uses this local pointer, so it does not depend on _owner staying set
    // while listeners run.
    Node* owner = _owner;
    const ScopedRetain keepOwner(owner);
    owner->setPosition(position);
    owner->setContentSize(size);
    // A page view's children are its inner container: its own pass places the
    // pages, then each page's children are laid out.
    if (typeid(*owner) == typeid(PageView)) {
        // The typeid test matches the exact class, so a class derived from PageView takes the
        // general path at the end.
        auto* pageView = static_cast<PageView*>(owner);
        pageView->forceDoLayout();
        const Vector<Widget*> pages = pageView->getItems();
        for (Widget* page : pages) Helper::doLayout(page);
        return;
    }
    Helper::doLayout(owner);
}

}  // namespace stage2d::ui
