/*
 * Scrolls and zooms a container node behind a fixed window. Touches become a step in
 * _scrollDistance, which moves the container through setContentOffset, and that call tells the
 * delegate. Lifting the last finger after a scroll schedules deaccelerateScrolling, which repeats
 * the shrinking step until it is spent or meets a limit, then has relocateContainer animate the
 * container back into range. Two fingers drive setZoomScale instead. Children added to the view
 * are forwarded to the container, and drawing is bracketed by two render commands that set and
 * undo the scissor.
 */
#include "ui/extension/scroll/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "actions/instant/CallFunc.h"
#include "actions/interval/Sequence.h"
#include "actions/transform/PositionActions.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::extension {

namespace {

constexpr float kBounceDuration = 0.15f;
// How far a bouncing glide may overshoot, as a share of the view: 40 points on each side of a view
// 200 points wide.
constexpr float kInsetRatio = 0.2f;
// Applied once per scheduled step, whatever time has passed: a step of 20 points becomes 19, then
// 18.05, and falls to the stop distance after 59 steps.
constexpr float kDecelerationRate = 0.95f;
constexpr float kDecelerationStopDistance = 1.0f;
// Share of the finger's movement the container follows while it is out of range: 10 points of drag
// move it 3.5.
constexpr float kBounceBackFactor = 0.35f;
// A drag shorter than this (in inches) does not scroll yet.
constexpr float kMoveInchThreshold = 7.0f / 160.0f;
constexpr float kDefaultViewSide = 200.0f;

// A distance in points, in inches on the screen.
float pointsToInches(float points) {
    // Read once and kept for the life of the process; a value of zero or less is replaced by 96 in
    // the division below.
    static const int s_dpi = Device::getDPI();
    GLView* view = Director::getInstance()->getOpenGLView();
    const float scale = view != nullptr ? (view->getScaleX() + view->getScaleY()) / 2 : 1.0f;
    return points * scale / static_cast<float>(s_dpi > 0 ? s_dpi : 96);
}

}  // namespace

ScrollView* ScrollView::create(const Size& size, Node* container) {
    auto* view = new (std::nothrow) ScrollView();
    return autoreleasedOrNull(view, view && view->initWithViewSize(size, container));
}

ScrollView* ScrollView::create() {
    auto* view = new (std::nothrow) ScrollView();
    return autoreleasedOrNull(view, view && view->init());
}

ScrollView::ScrollView() = default;

namespace {
// The container the animation runs on may have been replaced since.
void stopOnItsNode(Action* action) {
    if (Node* node = action->getOriginalTarget()) node->stopAction(action);
}
}  // namespace

ScrollView::~ScrollView() {
    // The container may outlive the view: its offset animation must not call
    // back into it.
    if (_animatedScroll != nullptr) {
        stopOnItsNode(_animatedScroll);
        _animatedScroll->release();
    }
    if (_container != nullptr) _container->release();
}

bool ScrollView::init() { return initWithViewSize(Size(kDefaultViewSide, kDefaultViewSide), nullptr); }

bool ScrollView::initWithViewSize(const Size& size, Node* container) {
    if (!Layer::init()) return false;
    // Adding an ancestor as a child would close a loop in the node tree, so this is tested before
    // anything is changed.
    if (container != nullptr && isSelfOrAncestor(container)) {
        log("ScrollView::initWithViewSize: refused, the container is the view itself or one of its ancestors");
        return false;
    }
    Node* installed = container != nullptr ? container : Layer::create();
    if (installed == nullptr) return false;
    // Retained before the old one is released, so passing the same node again cannot free it.
    installed->retain();
    if (_container != nullptr) _container->release();
    _container = installed;
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2(0.0f, 0.0f));

    setViewSize(size);
    setTouchEnabled(true);
    _touches.reserve(15);
    _delegate = nullptr;
    _bounceable = true;
    _clippingToBounds = true;
    _direction = Direction::BOTH;
    _container->setPosition(Vec2(0.0f, 0.0f));
    _touchLength = 0.0f;
    // Has to follow the assignment of _container: addChild compares the child with that field to
    // decide whether it goes into the view or into the container.
    addChild(_container);
    // Equal limits pin the zoom at 1 until they are widened, because setZoomScale clamps to them.
    _minScale = _maxScale = 1.0f;
    return true;
}

// --- touch switch ----------------------------------------------------------------

void ScrollView::setTouchEnabled(bool enabled) {
    // Dropping the previous listener first keeps repeated calls from leaving two listeners that
    // both move the container.
    removeListener(_touchListener);
    _touchEnabled = enabled;
    if (enabled) {
        auto* listener = EventListenerTouchOneByOne::create();
        // A touch that onTouchBegan accepts is kept from the listeners behind this one.
        listener->setSwallowTouches(true);
        listener->touchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener->touchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener->touchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener->touchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        if (_eventDispatcher != nullptr) addOwnListener(_touchListener, listener);
    } else {
        // No listener is left to report these fingers as lifted, so they are forgotten here.
        _dragging = false;
        _touchMoved = false;
        _touches.clear();
    }
}

// --- offsets -----------------------------------------------------------------------

Vec2 ScrollView::getContentOffset() const { return _container != nullptr ? _container->getPosition() : Vec2(); }

// Only the direct, non-bouncing path clamps the offset. An animated move goes to the offset as
// given, and so does a direct one while bouncing is on.
void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (_container == nullptr) return;
    if (animated) {
        setContentOffsetInDuration(offset, kBounceDuration);
        return;
    }
    Vec2 target = offset;
    if (!_bounceable) {
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        // The lower limit wins when the two cross. A container 100 wide in a view 200 wide has
        // limits 100 and 0, so each x ends up at 100.
        target.x = std::max(minOffset.x, std::min(maxOffset.x, target.x));
        target.y = std::max(minOffset.y, std::min(maxOffset.y, target.y));
    }
    _container->setPosition(target);
    if (_delegate != nullptr) _delegate->scrollViewDidScroll(this);
}

// Runs a move followed by a callback on the container. The move sets the position without passing
// through setContentOffset, so a scheduled method reports the progress to the delegate meanwhile.
void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    if (_container == nullptr) return;
    // Stopping a running animation tells the delegate, whose script may
    // remove the view.
    ScopedRetain keep(this);
    if (_animatedScroll != nullptr) stopAnimatedContentOffset();
    auto* move = MoveTo::create(duration, offset);
    auto* stop = CallFuncN::create([this](Node* node) { stoppedAnimatedScroll(node); });
    auto* sequence = Sequence::createWithTwoActions(move, stop);
    if (sequence == nullptr) return;
    _animatedScroll = _container->runAction(sequence);
    // Keeps the pointer valid after the action has finished by itself; the matching release is in
    // stopAnimatedContentOffset or the destructor.
    _animatedScroll->retain();
    schedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
}

// Leaves the container wherever the animation had brought it. The delegate is told even when no
// animation was running.
void ScrollView::stopAnimatedContentOffset() {
    if (_animatedScroll != nullptr) {
        stopOnItsNode(_animatedScroll);
        _animatedScroll->release();
        _animatedScroll = nullptr;
    }
    unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
    if (_delegate != nullptr) _delegate->scrollViewDidScroll(this);
}

void ScrollView::performedAnimatedScroll(float) {
    // A drag reports its own movement through setContentOffset, so the per-step report ends here.
    if (_dragging) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
        return;
    }
    if (_delegate != nullptr) _delegate->scrollViewDidScroll(this);
}

// Last step of the sequence: ends the reports and sends one more for the final position.
// _animatedScroll stays retained until the next animation, an explicit stop or the destructor lets
// it go.
void ScrollView::stoppedAnimatedScroll(Node*) {
    unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::performedAnimatedScroll));
    if (_delegate != nullptr) _delegate->scrollViewDidScroll(this);
}

// The position at which the container's left and bottom edges meet the view's. The left edge lies
// at x minus scaled width times anchor, so with the anchor at zero the limit is 0.
Vec2 ScrollView::maxContainerOffset() const {
    if (_container == nullptr) return Vec2();
    const Vec2 anchor = _container->isIgnoreAnchorPointForPosition() ? Vec2() : _container->getAnchorPoint();
    const Size& size = _container->getContentSize();
    return Vec2(size.width * _container->getScaleX() * anchor.x, size.height * _container->getScaleY() * anchor.y);
}

// The position at which the container's right and top edges meet the view's. With the anchor at
// zero, a container 500 wide in a view 200 wide gives 200 - 500 = -300, so x ranges from -300 to
// 0; at scale 2 the limit is -800.
Vec2 ScrollView::minContainerOffset() const {
    if (_container == nullptr) return Vec2(_viewSize.width, _viewSize.height);
    const Vec2 anchor = _container->isIgnoreAnchorPointForPosition() ? Vec2() : _container->getAnchorPoint();
    const Size& size = _container->getContentSize();
    return Vec2(_viewSize.width - size.width * _container->getScaleX() * (1 - anchor.x),
                _viewSize.height - size.height * _container->getScaleY() * (1 - anchor.y));
}

// Widens the normal range by the overshoot margin for deaccelerateScrolling: a range of -300 to 0
// in a view 200 wide becomes -340 to 40.
void ScrollView::updateInset() {
    if (_container == nullptr) return;
    const Vec2 margin(_viewSize.width * kInsetRatio, _viewSize.height * kInsetRatio);
    _maxInset = maxContainerOffset() + margin;
    _minInset = minContainerOffset() - margin;
}

// Brings the container back into range, only along the axes that scroll. When it is in range
// already, nothing moves and the delegate hears nothing.
void ScrollView::relocateContainer(bool animated) {
    if (_container == nullptr) return;
    const Vec2 oldPoint = _container->getPosition();
    const Vec2 minOffset = minContainerOffset();
    const Vec2 maxOffset = maxContainerOffset();
    Vec2 point = oldPoint;
    if (_direction == Direction::BOTH || _direction == Direction::HORIZONTAL) {
        point.x = std::max(minOffset.x, std::min(maxOffset.x, point.x));
    }
    if (_direction == Direction::BOTH || _direction == Direction::VERTICAL) {
        point.y = std::max(minOffset.y, std::min(maxOffset.y, point.y));
    }
    if (point.x != oldPoint.x || point.y != oldPoint.y) setContentOffset(point, animated);
}

void ScrollView::deaccelerateScrolling(float) {
    // The delegate's script may remove the view while the step goes on.
    ScopedRetain keep(this);
    // A finger put down during the glide sets _dragging, and this is where the glide notices and
    // ends.
    if (_dragging || _container == nullptr) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
        return;
    }
    _container->setPosition(_container->getPosition() + _scrollDistance);
    // With bouncing on, the glide may run into the margin before it is stopped; otherwise it ends
    // at the real limits.
    const Vec2 maxLimit = _bounceable ? _maxInset : maxContainerOffset();
    const Vec2 minLimit = _bounceable ? _minInset : minContainerOffset();
    // Taken before setContentOffset may clamp, so the edge tests below see how far the step really
    // went.
    const Vec2 position = _container->getPosition();
    _scrollDistance = _scrollDistance * kDecelerationRate;
    // The container is already there; this call applies the clamp of a non-bouncing view and tells
    // the delegate.
    setContentOffset(position);

    const bool vertical = _direction == Direction::VERTICAL || _direction == Direction::BOTH;
    const bool horizontal = _direction == Direction::HORIZONTAL || _direction == Direction::BOTH;
    // Both axes have to be slow: a remaining step of (0.5, 3) keeps the glide going.
    const bool spent = std::fabs(_scrollDistance.x) <= kDecelerationStopDistance &&
                       std::fabs(_scrollDistance.y) <= kDecelerationStopDistance;
    const bool edgeY = vertical && (position.y >= maxLimit.y || position.y <= minLimit.y);
    const bool edgeX = horizontal && (position.x >= maxLimit.x || position.x <= minLimit.x);
    if (spent || edgeY || edgeX) {
        unschedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
        // Returns from any overshoot with an animation; a glide that ended within range stays
        // where it is.
        relocateContainer(true);
    }
}

// --- zoom ---------------------------------------------------------------------------

float ScrollView::getZoomScale() const { return _container != nullptr ? _container->getScale() : 1.0f; }

void ScrollView::setZoomScale(float scale) {
    if (_container == nullptr || _container->getScale() == scale) return;
    // The delegate's script may remove the view before the offset follows.
    ScopedRetain keep(this);
    // The point that stays in place, in world space: the view's centre, or
    // the point between the fingers while zooming.
    const Vec2 centre = _touchLength == 0.0f
                            ? convertToWorldSpace(Vec2(_viewSize.width * 0.5f, _viewSize.height * 0.5f))
                            : convertToWorldSpace(_touchPoint);
    // The point of the container under the fixed centre. Going from scale 1 to 2 with the
    // container at 0 and the centre at 100, this is 100; after scaling it lands on 200, so the
    // shift is -100 and puts it back under the centre.
    const Vec2 oldCentre = _container->convertToNodeSpace(centre);
    _container->setScale(std::max(_minScale, std::min(_maxScale, scale)));
    const Vec2 newCentre = _container->convertToWorldSpace(oldCentre);
    // The delegate hears of the zoom before the offset is corrected, then gets a scroll report
    // from setContentOffset.
    if (_delegate != nullptr) _delegate->scrollViewDidZoom(this);
    // The shift is in world space; the container moves in the view's space.
    const Vec2 shift = convertToNodeSpace(centre) - convertToNodeSpace(newCentre);
    setContentOffset(_container->getPosition() + shift);
}

void ScrollView::setZoomScale(float scale, bool animated) {
    if (animated) {
        setZoomScaleInDuration(scale, kBounceDuration);
    } else {
        setZoomScale(scale);
    }
}

void ScrollView::setZoomScaleInDuration(float scale, float duration) {
    if (duration > 0) {
        // The tween runs on the view, not on the container, and each step comes back through
        // updateTweenAction. An unchanged scale starts no action.
        if (getZoomScale() != scale) runAction(ActionTween::create(duration, "zoomScale", getZoomScale(), scale));
    } else {
        setZoomScale(scale);
    }
}

// The key is not looked at: a tween of any key that runs on this view sets the zoom.
void ScrollView::updateTweenAction(float value, const std::string&) { setZoomScale(value); }

// --- visibility and pausing -----------------------------------------------------------

bool ScrollView::isNodeVisible(Node* node) const {
    if (node == nullptr || _container == nullptr) return false;
    const Vec2 offset = getContentOffset();
    const float scale = getZoomScale();
    const Rect viewRect(-offset.x / scale, -offset.y / scale, _viewSize.width / scale, _viewSize.height / scale);
    return viewRect.intersectsRect(node->getBoundingBox());
}

bool ScrollView::isSelfOrAncestor(const Node* node) const {
    for (const Node* walk = this; walk != nullptr; walk = walk->getParent()) {
        if (walk == node) return true;
    }
    return false;
}

// Looks at the ancestors only; the view's own visible flag plays no part.
bool ScrollView::hasVisibleParents() const {
    for (const Node* parent = getParent(); parent != nullptr; parent = parent->getParent()) {
        if (!parent->isVisible()) return false;
    }
    return true;
}

// Reaches the container and its direct children, not deeper descendants. The argument is unused,
// which lets the method serve as a callback.
void ScrollView::pause(Ref*) {
    if (_container == nullptr) return;
    _container->pause();
    // A copy: a paused child's handlers cannot change the walk.
    const Vector<Node*> children = _container->getChildren();
    for (Node* child : children) child->pause();
}

// Mirrors pause in reverse: the children first, then the container.
void ScrollView::resume(Ref*) {
    if (_container == nullptr) return;
    const Vector<Node*> children = _container->getChildren();
    for (Node* child : children) child->resume();
    _container->resume();
}

// --- sizes and children -----------------------------------------------------------------

void ScrollView::setViewSize(const Size& size) {
    // An endless view would show every cell of a table at once: a script asking
    // for a million cells, one call each, would stall the frame for minutes.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        // A refused size leaves the former one in force.
        log("ScrollView::setViewSize: refused, a view size of %g x %g is not finite", static_cast<double>(size.width),
            static_cast<double>(size.height));
        return;
    }
    _viewSize = size;
    // The base version is named on purpose: this class's own setContentSize resizes the container,
    // not the view.
    Node::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
    if (container == nullptr) return;
    // The view itself or one of its ancestors would end up inside the view:
    // emptying the view first would free it, or tear the tree apart.
    if (isSelfOrAncestor(container)) {
        log("ScrollView::setContainer: refused, the container is the view itself or one of its ancestors");
        return;
    }
    // The children's exit and clean-up handlers run while the view empties:
    // a container they install meanwhile is refused, or the outer call would
    // let go of theirs in place of the old one.
    if (NestedCallRefusal::refuses(_settingContainer, "ScrollView::setContainer")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_settingContainer);
    // The new container may be owned only by a parent that is emptied below, so it has to be held
    // before that.
    container->retain();
    // The new container takes over first: a child that a leaving child's
    // handler adds to the view meanwhile lands in it, not in the one let go.
    Node* old = std::exchange(_container, container);
    // The old container loses its children as well; they are not carried over to the new one.
    if (old != nullptr) old->removeAllChildrenWithCleanup(true);
    // The base version takes out the view's direct children, the old container among them. This
    // class's override would empty the new container, which _container already points to.
    Layer::removeAllChildrenWithCleanup(true);
    if (old != nullptr) old->release();
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2(0.0f, 0.0f));
    addChild(_container);
    setViewSize(_viewSize);
}

// The content is the container, so the size goes there, and the overshoot limits derived from it
// are computed again.
void ScrollView::setContentSize(const Size& size) {
    if (_container == nullptr) return;
    _container->setContentSize(size);
    updateInset();
}

const Size& ScrollView::getContentSize() const {
    return _container != nullptr ? _container->getContentSize() : Node::getContentSize();
}

// Children go into the container, so they scroll with it. Only the container itself, or a child
// added before there is a container, is attached to the view.
void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    auto keep = ScopedRetain::ifReferenced(this);
    if (child != _container && _container != nullptr) {
        _container->addChild(child, localZOrder, tag);
    } else {
        Layer::addChild(child, localZOrder, tag);
    }
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    auto keep = ScopedRetain::ifReferenced(this);
    if (child != _container && _container != nullptr) {
        _container->addChild(child, localZOrder, name);
    } else {
        Layer::addChild(child, localZOrder, name);
    }
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    auto keep = ScopedRetain::ifReferenced(this);
    if (_container == nullptr) return;
    if (child != _container) {
        _container->removeChild(child, cleanup);
    } else {
        Layer::removeChild(child, cleanup);
    }
}

void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

// Empties the container first, then the view itself, which takes the container out too.
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    auto keep = ScopedRetain::ifReferenced(this);
    if (_container != nullptr) _container->removeAllChildrenWithCleanup(cleanup);
    Layer::removeAllChildrenWithCleanup(cleanup);
}

// --- touches -------------------------------------------------------------------------------

Rect ScrollView::getViewRect() const {
    // The window in world space, used for both the touch test and the scissor. Its size comes from
    // multiplying the scales up the tree, so it fits a view that is not rotated.
    Vec2 origin = convertToWorldSpace(Vec2());
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    for (const Node* parent = getParent(); parent != nullptr; parent = parent->getParent()) {
        scaleX *= parent->getScaleX();
        scaleY *= parent->getScaleY();
    }
    // A mirrored view extends the other way from its origin.
    if (scaleX < 0) {
        // With origin 300, width 200 and scale -1 the view covers 100 to 300, so the origin moves
        // to 100 and the width turns positive.
        origin.x += _viewSize.width * scaleX;
        scaleX = -scaleX;
    }
    if (scaleY < 0) {
        origin.y += _viewSize.height * scaleY;
        scaleY = -scaleY;
    }
    return Rect(origin.x, origin.y, _viewSize.width * scaleX, _viewSize.height * scaleY);
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    if (!isShown() || _container == nullptr) return false;
    // Once a scroll is under way, further fingers are refused, so it cannot turn into a pinch
    // halfway.
    if (_touches.size() > 2 || _touchMoved || !getViewRect().containsPoint(touch->getLocation())) return false;
    if (!_touches.contains(touch)) _touches.pushBack(touch);

    if (_touches.size() == 1) {
        _touchPoint = convertTouchToNodeSpace(touch);
        _touchMoved = false;
        _dragging = true;
        // Clears the step left by an earlier scroll, so a tap that does not move carries no old
        // speed.
        _scrollDistance = Vec2();
        // Zero also tells setZoomScale to zoom about the view's centre instead of a point between
        // fingers.
        _touchLength = 0.0f;
    } else if (_touches.size() == 2) {
        _touchPoint = convertTouchToNodeSpace(_touches.at(0)).getMidpoint(convertTouchToNodeSpace(_touches.at(1)));
        // Measured in the container's space, unlike _touchPoint, which is in the view's; the zoom
        // ratio in onTouchMoved relies on that.
        _touchLength = _container->convertTouchToNodeSpace(_touches.at(0))
                           .distance(_container->convertTouchToNodeSpace(_touches.at(1)));
        // Moves the gesture from the scrolling branch of onTouchMoved to the zooming one.
        _dragging = false;
    }
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (!isShown() || _container == nullptr) return;
    if (!_touches.contains(touch)) return;

    if (_touches.size() == 1 && _dragging) {
        const Vec2 newPoint = convertTouchToNodeSpace(_touches.at(0));
        Vec2 step = newPoint - _touchPoint;
        const Vec2 position = _container->getPosition();
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        const bool outsideX = position.x < minOffset.x || position.x > maxOffset.x;
        const bool outsideY = position.y < minOffset.y || position.y > maxOffset.y;
        float distance = 0.0f;
        // The distance is taken before the damping, so the threshold measures the finger's real
        // movement along the axes that scroll.
        switch (_direction) {
            case Direction::VERTICAL:
                distance = step.y;
                if (outsideY) step.y *= kBounceBackFactor;
                break;
            case Direction::HORIZONTAL:
                distance = step.x;
                if (outsideX) step.x *= kBounceBackFactor;
                break;
            default:
                distance = step.length();
                if (outsideX) step.x *= kBounceBackFactor;
                if (outsideY) step.y *= kBounceBackFactor;
                break;
        }
        if (!_touchMoved) {
            // Returns without taking the new point, so a slow drag adds up from where it began and
            // still passes the threshold.
            if (std::fabs(pointsToInches(distance)) < kMoveInchThreshold) return;
            // The first move past the threshold only takes the new point.
            step = Vec2();
        }
        _touchPoint = newPoint;
        // From here on new fingers are refused, and lifting this one starts a glide.
        _touchMoved = true;
        if (_direction == Direction::VERTICAL) {
            step.x = 0;
        } else if (_direction == Direction::HORIZONTAL) {
            step.y = 0;
        }
        // The last step before the finger lifts is the starting speed of the glide.
        _scrollDistance = step;
        setContentOffset(_container->getPosition() + step);
    } else if (_touches.size() == 2 && !_dragging) {
        const float length = _container->convertTouchToNodeSpace(_touches.at(0))
                                 .distance(_container->convertTouchToNodeSpace(_touches.at(1)));
        // Two fingers that began at one point give no ratio to zoom by.
        if (_touchLength == 0.0f) return;
        // The length shrinks as the container grows, so the ratio does not compound. Fingers 100
        // apart at zoom 1 that spread to 150 give 1.5; at the next event, still 150 apart, they
        // measure 100 in the container and the zoom stays at 1.5.
        setZoomScale(getZoomScale() * length / _touchLength);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    // Forgotten even by a hidden view: it would otherwise count the finger
    // as still down when it is shown again.
    const ptrdiff_t found = _touches.getIndex(touch);
    if (found != -1) {
        // Only the last finger of a real scroll starts a glide. The step runs later from the
        // scheduler, by which time _dragging has been cleared below; otherwise it would end at
        // once.
        if (isShown() && _touches.size() == 1 && _touchMoved) {
            schedule(static_cast<SEL_SCHEDULE>(&ScrollView::deaccelerateScrolling));
        }
        _touches.erase(static_cast<size_t>(found));
    }
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// Forgets the finger as onTouchEnded does, but starts no glide.
void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    _touches.eraseObject(touch);
    if (_touches.empty()) {
        _dragging = false;
        _touchMoved = false;
    }
}

// A finger still down when the view leaves the scene must not count when it enters again, or the
// next touch would be taken for a second finger.
void ScrollView::onExit() {
    Layer::onExit();
    _touches.clear();
    _dragging = false;
    _touchMoved = false;
    _touchLength = 0.0f;
}

// --- drawing ---------------------------------------------------------------------------------

void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!isVisible()) return;
    // Drawing happens when the renderer runs its queue, after this method has returned, so the
    // scissor has to be changed by queued commands placed around those of the children. The
    // commands are members because the queue keeps pointers to them.
    _beforeDrawCommand.init(_globalZOrder);
    _beforeDrawCommand.func = [this] { onBeforeDraw(); };
    renderer->addCommand(&_beforeDrawCommand);
    Layer::visit(renderer, parentTransform, parentFlags);
    _afterDrawCommand.init(_globalZOrder);
    _afterDrawCommand.func = [this] { onAfterDraw(); };
    renderer->addCommand(&_afterDrawCommand);
}

void ScrollView::onBeforeDraw() {
    GLView* view = Director::getInstance()->getOpenGLView();
    // Remembered so that onAfterDraw undoes exactly what was done here, even if the clipping
    // switch changes in between.
    _scissorApplied = _clippingToBounds && view != nullptr;
    if (!_scissorApplied) return;
    _scissorRestored = false;
    const Rect frame = getViewRect();
    if (view->isScissorEnabled()) {
        _scissorRestored = true;
        // An enclosing view is already clipping. Its box is saved as OpenGL holds it, so that it
        // can be put back without any conversion.
        glGetIntegerv(GL_SCISSOR_BOX, _parentScissorBox);
        const Rect parent = view->getScissorRect();
        if (frame.intersectsRect(parent)) {
            // The overlap keeps this view from drawing outside the enclosing one: a frame from 150
            // to 350 in a parent from 0 to 200 leaves 150 to 200, a width of 50.
            const float left = std::max(frame.getMinX(), parent.getMinX());
            const float bottom = std::max(frame.getMinY(), parent.getMinY());
            const float right = std::min(frame.getMaxX(), parent.getMaxX());
            const float top = std::min(frame.getMaxY(), parent.getMaxY());
            view->setScissorInPoints(left, bottom, right - left, top - bottom);
        }
    } else {
        glEnable(GL_SCISSOR_TEST);
        view->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
}

void ScrollView::onAfterDraw() {
    if (!_scissorApplied) return;
    _scissorApplied = false;
    // Under an enclosing scissor the test has to stay on, with the outer box back in place for
    // what is drawn next; otherwise this view switched it on and switches it off.
    if (_scissorRestored) {
        glScissor(_parentScissorBox[0], _parentScissorBox[1], _parentScissorBox[2], _parentScissorBox[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

}  // namespace stage2d::extension
