/*
 * Draws the indicator of one scroll axis from three tinted sprites and keeps its length and place
 * in step with the inner container. After init has built the parts, each onScrolled reads the
 * sizes of view and container, works out length and position and, with auto-hide on, shows the bar
 * and restarts its countdown. update runs that countdown and fades the bar, but holds still while
 * a touch is down. The shown opacity lives in the ProtectedNode base, while _opacity keeps the
 * full value the fade starts from. The view's inner container must exist before init, which
 * already calls onScrolled.
 */
#include "ui/scroll/ScrollViewBar.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/NumberConversions.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteFromBase64.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stage2d::ui {

namespace {
// A white upper half-disc 12 x 6 with a soft edge, opaque along its bottom row.
constexpr const char* kHalfCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAGCAQAAABd57cKAAAANUlEQVR42mP4zwCGpf/P/P8JhGeALLAIiFAGcpHBGaAIWAJVGCLFADIEGyjFph6sh"
    "+E/DgAAFyF/931UZLwAAAAASUVORK5CYII=";
// One opaque white row 12 wide.
constexpr const char* kBodyImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAABCAQAAABA4oeyAAAADElEQVR42mP4jwMAACr8F+mGA+mEAAAAAElFTkSuQmCC";
constexpr const char* kHalfCircleKey = "/__halfCircleImage";
constexpr const char* kBodyKey = "/__bodyImage";
const Color3B kDefaultColor(52, 65, 87);
// Dragging past an edge shrinks the bar this many times faster than the overscroll.
constexpr float kOverscrollShrink = 20.0f;
}  // namespace

ScrollViewBar::ScrollViewBar(ScrollView* parent, ScrollView::Direction direction)
    : _view(parent), _direction(direction) {
    // The cascades carry the colour and opacity set on the bar down to its three sprites.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

ScrollViewBar::~ScrollViewBar() {
    extension::releaseField(_upperHalfCircle);
    extension::releaseField(_lowerHalfCircle);
    extension::releaseField(_body);
}

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, ScrollView::Direction direction) {
    auto* bar = new (std::nothrow) ScrollViewBar(parent, direction);
    return autoreleasedOrNull(bar, bar && bar->init());
}

bool ScrollViewBar::init() {
    if (!ProtectedNode::init()) return false;
    // The parts are held as well as shown: a script may take them out of the
    // bar (removeAllProtectedChildren) while the view still sizes the bar.
    extension::assignRetained(_upperHalfCircle, utils::createSpriteFromBase64Cached(kHalfCircleImage, kHalfCircleKey));
    extension::assignRetained(_body, utils::createSpriteFromBase64Cached(kBodyImage, kBodyKey));
    // Checked before the lower cap is made, because that cap borrows the upper one's texture and
    // rectangle.
    if (!_upperHalfCircle || !_body) return false;
    _upperHalfCircle->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    addProtectedChild(_upperHalfCircle);
    extension::assignRetained(
        _lowerHalfCircle, Sprite::createWithTexture(_upperHalfCircle->getTexture(), _upperHalfCircle->getTextureRect(),
                                                    _upperHalfCircle->isTextureRectRotated()));
    // Flipped about its bottom anchor, the cap hangs below the body's lower end.
    _lowerHalfCircle->setScaleY(-1.0f);
    _lowerHalfCircle->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    addProtectedChild(_lowerHalfCircle);
    _body->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    addProtectedChild(_body);
    setColor(kDefaultColor);
    // This first layout also starts the countdown and shows the bar when auto-hide is on; the two
    // statements after it undo both.
    onScrolled(Vec2::ZERO);
    // Hidden until the first scroll: the node's own opacity, not the stored one.
    ProtectedNode::setOpacity(0);
    _autoHideRemainingTime = 0.0f;
    // The body grows along the bar's own y axis, so a turn lets the horizontal bar share all the
    // length code.
    if (_direction == ScrollView::Direction::HORIZONTAL) setRotation(90.0f);
    return true;
}

void ScrollViewBar::onEnter() {
    ProtectedNode::onEnter();
    scheduleUpdate();
}

// Only stores the margins; the bar moves at the next onScrolled.
void ScrollViewBar::setPositionFromCorner(const Vec2& positionFromCorner) {
    if (_direction == ScrollView::Direction::VERTICAL) {
        _edgeMargin = positionFromCorner.x;
        _lengthMargin = positionFromCorner.y;
    } else {
        _edgeMargin = positionFromCorner.y;
        _lengthMargin = positionFromCorner.x;
    }
}

Vec2 ScrollViewBar::getPositionFromCorner() const {
    if (_direction == ScrollView::Direction::VERTICAL) return Vec2(_edgeMargin, _lengthMargin);
    return Vec2(_lengthMargin, _edgeMargin);
}

// With the 12-wide body image, width 6 gives scale 0.5. The caps scale evenly to stay round, and
// the negative scale keeps the lower one flipped.
void ScrollViewBar::setWidth(float width) {
    const float scale = width / _body->getContentSize().width;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const { return _body->getBoundingBox().size.width; }

// Turning auto-hide on hides the bar at once, until the next onScrolled shows it.
void ScrollViewBar::setAutoHideEnabled(bool enabled) {
    _autoHideEnabled = enabled;
    const bool shown = !_autoHideEnabled && !_touching && _autoHideRemainingTime <= 0.0f;
    ProtectedNode::setOpacity(shown ? _opacity : 0);
}

void ScrollViewBar::setLength(float length) {
    // The body is one texel high: its y-scale is the length.
    const float bodyHeight = _body->getTextureRect().size.height;
    _body->setScaleY(bodyHeight > 0.0f ? length / bodyHeight : 0.0f);
    // The upper cap sits on the body's top end, so the caps add their height to the given length.
    _upperHalfCircle->setPositionY(_body->getPositionY() + length);
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary) {
    if (_autoHideEnabled) {
        _autoHideRemainingTime = _autoHideTime;
        ProtectedNode::setOpacity(_opacity);
    }
    Layout* inner = _view->getInnerContainer();
    const bool vertical = _direction == ScrollView::Direction::VERTICAL;
    const float containerMeasure = vertical ? inner->getContentSize().height : inner->getContentSize().width;
    const float viewMeasure = vertical ? _view->getContentSize().height : _view->getContentSize().width;
    const float out = vertical ? outOfBoundary.y : outOfBoundary.x;
    // Negated, a vertical position is 0 with the container's bottom at the view's bottom and grows
    // as the container moves down.
    const float containerPosition = vertical ? -inner->getPositionY() : -inner->getPositionX();

    // View 200, container 800, margin 20: 160 * 200 / 800 gives length 40. Dragged 10 past an edge
    // the denominator is 1000 and the length 32.
    float lengthDenominator = containerMeasure;
    if (out != 0.0f) lengthDenominator += kOverscrollShrink * std::fabs(out);
    // A view still 0 x 0 (just made) has nothing to show: length 0, never 0 / 0.
    const float length = lengthDenominator != 0.0f
                             ? std::fabs(viewMeasure - 2.0f * _lengthMargin) * viewMeasure / lengthDenominator
                             : 0.0f;

    // Same sizes with the container at -300: 300 / 600 gives ratio 0.5, so the bar starts at (200
    // - 40 - 40) * 0.5 + 20 = 80. The overshoot is added so that the ratio stays at 1 past the far
    // edge.
    float positionDenominator = containerMeasure - viewMeasure;
    if (out != 0.0f) positionDenominator += std::fabs(out);
    const float ratio =
        positionDenominator == 0.0f ? 0.0f : std::clamp(containerPosition / positionDenominator, 0.0f, 1.0f);
    const float along = (viewMeasure - length - 2.0f * _lengthMargin) * ratio + _lengthMargin;

    setLength(length);
    if (vertical) {
        setPosition(Vec2(_view->getContentSize().width - _edgeMargin, along));
    } else {
        setPosition(Vec2(along, _edgeMargin));
    }
}

void ScrollViewBar::onTouchBegan() {
    if (_autoHideEnabled) _touching = true;
}

void ScrollViewBar::onTouchEnded() {
    if (!_autoHideEnabled) return;
    _touching = false;
    // A bar still showing gets its full time again from the release; one already hidden stays
    // hidden.
    if (_autoHideRemainingTime > 0.0f) _autoHideRemainingTime = _autoHideTime;
}

void ScrollViewBar::update(float dt) {
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0.0f || _touching) return;
    _autoHideRemainingTime -= dt;
    // Fades linearly over the hide time: opacity 102 with 0.1 of 0.2 seconds left gives 51. The
    // clamp to 0 keeps a last long frame from making the opacity negative.
    if (_autoHideRemainingTime <= _autoHideTime) {
        _autoHideRemainingTime = std::max(0.0f, _autoHideRemainingTime);
        ProtectedNode::setOpacity(static_cast<uint8_t>(
            truncateToInt32(static_cast<float>(_opacity) * _autoHideRemainingTime / _autoHideTime)));
    }
}

}  // namespace stage2d::ui
