// How a scroll view moves its inner container: the out-of-boundary amount,
// drag steps, touches (its own and those of widgets inside it), the speed
// history and inertia, timed auto-scrolls with easing and braking, bouncing
// back, and the scroll-to and jump-to operations.
#include "core/base/Touch.h"
#include "foundation/base/ScopedRetain.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "ui/scroll/ScrollView.h"
#include "ui/scroll/ScrollViewBar.h"

#include <cfloat>
#include <cmath>

namespace stage2d::ui {

namespace {
// Tolerance for each axis, in the units of positions: a smaller overshoot counts as none, so
// rounding leftovers start no bounce.
constexpr float kMoveEpsilon = 0.0001f;
// Braking makes the auto-scroll's time run this much slower a step (20 times faster).
constexpr float kBrakingFactor = 0.05f;
// Only the latest moves count for the release speed, so an early part of a long drag has no say in
// it.
constexpr std::size_t kMoveSamples = 5;
// An inertia scroll covers this share of the release velocity as its distance: 1000 units a second
// carries the container 700 units.
constexpr float kInertiaShare = 0.7f;
constexpr float kBounceBackSeconds = 1.0f;

bool aboutZero(const Vec2& v) { return std::fabs(v.x) <= kMoveEpsilon && std::fabs(v.y) <= kMoveEpsilon; }

// For places where zero means no movement at all, so that even a tiny delta still counts as one.
bool exactlyZero(const Vec2& v) { return v.x == 0.0f && v.y == 0.0f; }

// Fast start, slow end: t = 0 gives 0, t = 0.5 gives 0.96875 and t = 1 gives 1.
float quinticEaseOut(float t) {
    const float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}
}  // namespace

// --- out of boundary -------------------------------------------------------------------------------

Vec2 ScrollView::getOvershoot(const Vec2& addition) {
    // The result is the correction that brings the container back after a move by `addition`, not
    // the distance past the edge with its sign. Only the answer for no addition is cached, so code
    // that moves the container or changes the boundaries must have the dirty flag set.
    const bool zero = exactlyZero(addition);
    if (zero && !_overshootCacheDirty) return _overshootCache;
    Vec2 out;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    // With the view's left boundary at 0 and the container's left side at 30, out.x is -30. At
    // most one side of each axis is corrected, the left one being tested first.
    if (left > _leftBoundary) {
        out.x = _leftBoundary - left;
    } else if (right < _rightBoundary) {
        out.x = _rightBoundary - right;
    }
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    // The container should cover the view: its top may not sink below the view's top, nor its
    // bottom rise above the view's bottom.
    if (top < _topBoundary) {
        out.y = _topBoundary - top;
    } else if (bottom > _bottomBoundary) {
        out.y = _bottomBoundary - bottom;
    }
    if (zero) {
        _overshootCache = out;
        _overshootCacheDirty = false;
    }
    return out;
}

bool ScrollView::isOutOfBoundary() { return !aboutZero(getOvershoot(Vec2::ZERO)); }

// Drops the axis a one-way view does not scroll; with any other direction the vector passes
// unchanged.
Vec2 ScrollView::flattenVectorByDirection(const Vec2& vector) const {
    Vec2 result = vector;
    if (_direction == Direction::VERTICAL) result.x = 0.0f;
    if (_direction == Direction::HORIZONTAL) result.y = 0.0f;
    return result;
}

// --- moving ----------------------------------------------------------------------------------------

void ScrollView::moveInnerContainer(const Vec2& delta, bool canStartBounceBack) {
    // A listener may remove the view: it lives until the step ends.
    ScopedRetain keep(this);
    // Drags, jumps and auto-scroll steps all pass through here, so this is where movement on a
    // locked axis is removed.
    const Vec2 adjusted = flattenVectorByDirection(delta);
    setInnerContainerPosition(getInnerContainerPosition() + adjusted);
    // Comes after the new position is set, since the bars need the overshoot of where the
    // container now lies.
    updateScrollBars(getOvershoot(Vec2::ZERO));
    // Dragging passes false, so the bounce waits for the release instead of pulling against the
    // finger.
    if (canStartBounceBack) startBounceBackIfNeeded();
}

void ScrollView::scrollChildren(const Vec2& deltaMove) {
    // A listener may remove the view: it lives until the step ends.
    ScopedRetain keep(this);
    Vec2 delta = deltaMove;
    if (_bounceEnabled) {
        const Vec2 out = getOvershoot(Vec2::ZERO);
        // Past an edge the finger moves the container half as far.
        if (out.x != 0.0f) delta.x /= 2.0f;
        if (out.y != 0.0f) delta.y /= 2.0f;
    } else {
        // Without bounce the step is cut at the edge: a left side at -5 moved by 20 would end at
        // 15, the correction is -15, and 5 remains.
        delta += getOvershoot(delta);
    }
    // Worked out before the move, because the tests add delta to the old boundaries. Requiring a
    // delta in the edge's direction keeps a container that rests on the edge from reporting it
    // again when the step is cut to 0.
    const bool toBottom = delta.y > 0.0f && _innerContainer->getBottomBoundary() + delta.y >= _bottomBoundary;
    const bool toTop = delta.y < 0.0f && _innerContainer->getTopBoundary() + delta.y <= _topBoundary;
    const bool toRight = delta.x < 0.0f && _innerContainer->getRightBoundary() + delta.x <= _rightBoundary;
    const bool toLeft = delta.x > 0.0f && _innerContainer->getLeftBoundary() + delta.x >= _leftBoundary;
    moveInnerContainer(delta, false);
    if (!exactlyZero(delta)) dispatchEvent(4, EventType::SCROLLING);
    if (toBottom) dispatchEvent(1, EventType::SCROLL_TO_BOTTOM);
    if (toTop) dispatchEvent(0, EventType::SCROLL_TO_TOP);
    if (toLeft) dispatchEvent(2, EventType::SCROLL_TO_LEFT);
    if (toRight) dispatchEvent(3, EventType::SCROLL_TO_RIGHT);
}

// --- touches ---------------------------------------------------------------------------------------

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    const bool claimed = Layout::onTouchBegan(touch, event);
    // _hit is read after the base class has handled the touch. While _isInterceptTouch is set, the
    // touch is already followed through interceptTouchEvent, and handling it here too would move
    // the container twice.
    if (!_isInterceptTouch && _hit) handlePress(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch) handleMove(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    if (!_isInterceptTouch) handleRelease(touch);
    // Cleared after the test above, so the release of an intercepted touch is skipped here but the
    // next touch starts afresh.
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch) handleRelease(touch);
    _isInterceptTouch = false;
}

void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // A report without its touch or the widget touched (a script's call) is
    // nothing to follow.
    if (touch == nullptr || sender == nullptr) return;
    // Held until the frame's autorelease pool ends, not only for this call: a
    // listener may remove the view, and the widgets that passed the touch up
    // still write to their parents (this view among them) once it returns.
    retain();
    autorelease();
    // A view with touch turned off does not scroll but hands the report on through Layout.
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    if (_direction == Direction::NONE) return;
    const Vec2 location = touch->getLocation();
    switch (event) {
        case TouchEventType::BEGAN:
            _isInterceptTouch = true;
            _touchBeganPosition = location;
            handlePress(touch);
            break;
        case TouchEventType::MOVED: {
            _touchMovePosition = location;
            // Measured from where the touched widget was pressed, and only along the axes this
            // view scrolls, so a sideways slip on a button does not start a vertical scroll.
            const Vec2& began = sender->getTouchBeganPosition();
            Vec2 distance;
            switch (_direction) {
                case Direction::HORIZONTAL:
                    distance = Vec2(std::fabs(began.x - location.x), 0.0f);
                    break;
                case Direction::VERTICAL:
                    distance = Vec2(0.0f, std::fabs(began.y - location.y));
                    break;
                default:
                    distance = began - location;
                    break;
            }
            if (GLView* view = Director::getInstance()->getOpenGLView()) {
                distance.x *= view->getScaleX();
                distance.y *= view->getScaleY();
            }
            // Dividing pixels by the dots per inch makes the threshold a physical distance: 32
            // pixels at 160 dpi are 0.2 inch.
            const float dpi = static_cast<float>(Device::getDPI());
            distance = Vec2(distance.x / dpi, distance.y / dpi);
            // Past the threshold the gesture is a scroll, so the widget loses its highlight and
            // the container follows. The test runs anew for every move, so a finger that returns
            // close to its start stops moving the container.
            if (distance.length() > _childTouchCancelDistanceInInch) {
                sender->setHighlighted(false);
                handleMove(touch);
            }
            break;
        }
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            _touchEndPosition = location;
            handleRelease(touch);
            // If the widget does not swallow the touch, the view can receive its end as well; the
            // flag then stays set so that onTouchEnded skips the second release and clears it.
            if (sender->isSwallowTouches()) _isInterceptTouch = false;
            break;
    }
}

// A press catches a moving container where it is, without an AUTOSCROLL_ENDED event, and empties
// the speed history so that inertia comes from this drag alone.
void ScrollView::handlePress(Touch* touch) {
    _pressActive = true;
    _autoScrolling = false;
    _lastMoveTimestamp = nowMilliseconds();
    _recentMoveDeltas.clear();
    _recentMoveDurations.clear();
    if (_verticalScrollBar) _verticalScrollBar->onTouchBegan();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchBegan();
}

// Turns the touch's current and previous screen locations into points through the camera that hit
// the view. On failure neither output is written, so callers must not read them.
bool ScrollView::calculateTouchPoints(Touch* touch, Vec2* current, Vec2* previous) const {
    if (!_hitCamera) return false;
    Vec3 currentHit;
    Vec3 previousHit;
    if (!hitTest(touch->getLocation(), _hitCamera, &currentHit)) return false;
    if (!hitTest(touch->getPreviousLocation(), _hitCamera, &previousHit)) return false;
    *current = Vec2(currentHit.x, currentHit.y);
    *previous = Vec2(previousHit.x, previousHit.y);
    return true;
}

void ScrollView::handleMove(Touch* touch) {
    // A listener may remove the view: it lives until the step ends.
    ScopedRetain keep(this);
    Vec2 current;
    Vec2 previous;
    if (!calculateTouchPoints(touch, &current, &previous)) return;
    const Vec2 delta = current - previous;
    scrollChildren(delta);
    // Records the finger's own movement, not the halved or cut step, so resistance at an edge does
    // not lower the measured speed.
    gatherTouchMove(delta);
}

// Adds one move and the seconds since the last one. The two queues are filled and trimmed
// together, so entries at the same index belong to each other.
void ScrollView::gatherTouchMove(const Vec2& delta) {
    while (_recentMoveDeltas.size() >= kMoveSamples) {
        _recentMoveDeltas.pop_front();
        _recentMoveDurations.pop_front();
    }
    const int64_t now = nowMilliseconds();
    _recentMoveDeltas.push_back(delta);
    _recentMoveDurations.push_back(static_cast<float>(now - _lastMoveTimestamp) / 1000.0f);
    _lastMoveTimestamp = now;
}

void ScrollView::handleRelease(Touch* touch) {
    // A listener may remove the view: it lives until the step ends.
    ScopedRetain keep(this);
    Vec2 current;
    Vec2 previous;
    // The release adds a sample too: if the finger rested before lifting, the long wait enters the
    // history and can cancel the inertia.
    if (calculateTouchPoints(touch, &current, &previous)) gatherTouchMove(current - previous);
    _pressActive = false;
    // Returning from outside goes before inertia; the two share one auto-scroll state and cannot
    // run together.
    const bool bounced = startBounceBackIfNeeded();
    if (!bounced && _inertiaScrollEnabled) {
        const Vec2 velocity = calculateTouchMoveVelocity();
        if (!exactlyZero(velocity)) startEasedAutoScroll(velocity * kInertiaShare, velocity);
    }
    if (_verticalScrollBar) _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchEnded();
}

Vec2 ScrollView::calculateTouchMoveVelocity() const {
    float total = 0.0f;
    for (float duration : _recentMoveDurations) total += duration;
    // No recorded time would mean dividing by zero, and a history as long as the limit or longer
    // counts as a slow drag without inertia. Otherwise 60 units in 0.1 seconds give 600 units a
    // second.
    if (total == 0.0f || total >= _inertiaTimeLimit) return Vec2::ZERO;
    Vec2 sum;
    for (const Vec2& delta : _recentMoveDeltas) sum += delta;
    return sum / total;
}

void ScrollView::startEasedAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) {
    // The fourth root makes the duration grow far slower than the speed: 80 units a second last 2
    // seconds, and 1280 last only 4.
    const float time = std::sqrt(std::sqrt(initialVelocity.length() / 5.0f));
    startAutoScroll(deltaMove, time, true);
}

// The overshoot is already the move that leads back inside, so it serves as the scroll's delta.
// Returns true only if a bounce was started, which tells handleRelease to leave out the inertia.
bool ScrollView::startBounceBackIfNeeded() {
    if (!_bounceEnabled) return false;
    const Vec2 out = getOvershoot(Vec2::ZERO);
    if (aboutZero(out)) return false;
    startAutoScroll(out, kBounceBackSeconds, true);
    return true;
}

// --- auto-scroll -----------------------------------------------------------------------------------

void ScrollView::startAutoScroll(const Vec2& deltaMove, float time, bool attenuated) {
    // Replaces any scroll in progress. Each step is later computed from the start position and the
    // total delta, not from the step before, so rounding errors do not add up.
    const Vec2 delta = flattenVectorByDirection(deltaMove);
    _autoScrolling = true;
    _autoScrollTargetDelta = delta;
    _autoScrollEasesOut = attenuated;
    _autoScrollStartPosition = getInnerContainerPosition();
    _autoScrollTotalTime = time;
    _autoScrollElapsed = 0.0f;
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2::ZERO;
    const Vec2 now = getOvershoot(Vec2::ZERO);
    if (!aboutZero(now)) {
        // Marks the container as already outside, so that isNecessaryAutoScrollBrake does not take
        // a bounce back for a fresh crossing of the edge.
        _autoScrollStartedOutside = true;
        const Vec2 after = getOvershoot(delta);
        // Equal signs mean that the end of the scroll lies past the same edge as its start. A
        // bounce back ends with no overshoot, so its products are 0 and it is not braked.
        if (now.x * after.x > 0.0f || now.y * after.y > 0.0f) _autoScrollBraking = true;
    }
}

void ScrollView::startAutoScrollToDestination(const Vec2& destination, float time, bool attenuated) {
    startAutoScroll(destination - getInnerContainerPosition(), time, attenuated);
}

void ScrollView::jumpToDestination(const Vec2& destination) {
    // Cleared before the move: a running scroll would pull the container back at its next step,
    // while the move itself may start a bounce that must stay active.
    _autoScrolling = false;
    moveInnerContainer(destination - getInnerContainerPosition(), true);
}

// Changes state as well as answering, so it is called once for each step. Braking begins when the
// container crosses from inside to outside, notes the position there, and then holds until another
// auto-scroll starts.
bool ScrollView::isNecessaryAutoScrollBrake() {
    if (_autoScrollBraking) return true;
    if (isOutOfBoundary()) {
        if (!_autoScrollStartedOutside) {
            _autoScrollStartedOutside = true;
            _autoScrollBraking = true;
            _autoScrollBrakingStartPosition = getInnerContainerPosition();
            return true;
        }
    } else {
        // A scroll that began outside and has come in will brake if it crosses an edge again.
        _autoScrollStartedOutside = false;
    }
    return false;
}

float ScrollView::getAutoScrollStopEpsilon() const { return FLT_EPSILON; }

void ScrollView::processAutoScrolling(float dt) {
    // A listener may remove the view: it lives until the step ends.
    ScopedRetain keep(this);
    const float brakingFactor = isNecessaryAutoScrollBrake() ? kBrakingFactor : 1.0f;
    // While braking, a frame of 0.016 seconds counts as 0.32, so the rest of the scroll is soon
    // over.
    _autoScrollElapsed += dt / brakingFactor;
    // A zero duration has nothing to wait for: it ends at once (never 0 / 0).
    float percent = _autoScrollTotalTime > 0.0f ? std::min(1.0f, _autoScrollElapsed / _autoScrollTotalTime) : 1.0f;
    if (_autoScrollEasesOut) percent = quinticEaseOut(percent);
    // The easing is so flat near its end that it comes within the tolerance at about 96 percent of
    // the duration; the full delta is then used, so the container lands on its target.
    bool reachedEnd = std::fabs(percent - 1.0f) <= getAutoScrollStopEpsilon();
    Vec2 position = _autoScrollStartPosition + _autoScrollTargetDelta * (reachedEnd ? 1.0f : percent);
    const Vec2 current = getInnerContainerPosition();
    if (_bounceEnabled) {
        // Only the share beyond the braking point is kept: braking from 10 with a planned 110
        // gives 10 + 100 * 0.05 = 15. With factor 1 the position stays as planned.
        position = _autoScrollBrakingStartPosition + (position - _autoScrollBrakingStartPosition) * brakingFactor;
    } else {
        // Without bounce a step that would pass an edge is put back onto it, and the scroll ends
        // there.
        const Vec2 out = getOvershoot(position - current);
        if (!aboutZero(out)) {
            position += out;
            reachedEnd = true;
        }
    }
    if (reachedEnd) {
        // Cleared before the event and the last move, because either may start another scroll,
        // such as the bounce back.
        _autoScrolling = false;
        dispatchEvent(9, EventType::AUTOSCROLL_ENDED);
    }
    // The position is read again because a listener may have moved the container during the event.
    moveInnerContainer(position - getInnerContainerPosition(), reachedEnd);
}

// Halts the container where it is, with no event and no bounce back.
void ScrollView::stopAutoScroll() {
    _autoScrolling = false;
    _autoScrollEasesOut = true;
    _autoScrollTotalTime = 0.0f;
    _autoScrollElapsed = 0.0f;
}

// --- scroll-to and jump-to -------------------------------------------------------------------------

void ScrollView::scrollToBottom(float time, bool attenuated) {
    // Destinations are positions of the inner container: y = 0 puts its bottom on the view's
    // bottom.
    startAutoScrollToDestination(Vec2(getInnerContainerPosition().x, 0.0f), time, attenuated);
}

void ScrollView::scrollToTop(float time, bool attenuated) {
    // A view 200 high with a container of 800 gives y = -600, which brings the two top edges
    // together.
    startAutoScrollToDestination(
        Vec2(getInnerContainerPosition().x, _contentSize.height - getInnerContainerSize().height), time, attenuated);
}

void ScrollView::scrollToLeft(float time, bool attenuated) {
    // In a vertical view the x part is dropped later, so the scroll has no distance to cover.
    startAutoScrollToDestination(Vec2(0.0f, getInnerContainerPosition().y), time, attenuated);
}

void ScrollView::scrollToRight(float time, bool attenuated) {
    startAutoScrollToDestination(
        Vec2(_contentSize.width - getInnerContainerSize().width, getInnerContainerPosition().y), time, attenuated);
}

void ScrollView::scrollToTopLeft(float time, bool attenuated) {
    // A corner needs both axes; a view that scrolls one way ignores the call.
    if (_direction != Direction::BOTH) return;
    startAutoScrollToDestination(Vec2(0.0f, _contentSize.height - getInnerContainerSize().height), time, attenuated);
}

void ScrollView::scrollToTopRight(float time, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    const Size& inner = getInnerContainerSize();
    startAutoScrollToDestination(Vec2(_contentSize.width - inner.width, _contentSize.height - inner.height), time,
                                 attenuated);
}

void ScrollView::scrollToBottomLeft(float time, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    startAutoScrollToDestination(Vec2::ZERO, time, attenuated);
}

void ScrollView::scrollToBottomRight(float time, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    startAutoScrollToDestination(Vec2(_contentSize.width - getInnerContainerSize().width, 0.0f), time, attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float time, bool attenuated) {
    // 0 percent is the top and 100 the bottom. With minY = -600, 25 percent gives -600 + 150 =
    // -450. The percentage is not clamped here.
    const float minY = _contentSize.height - getInnerContainerSize().height;
    startAutoScrollToDestination(Vec2(getInnerContainerPosition().x, minY - percent * minY / 100.0f), time, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float time, bool attenuated) {
    // 0 percent is the left end and 100 the right. A container 300 wider than the view lies at x =
    // -150 for 50 percent.
    const float w = getInnerContainerSize().width - _contentSize.width;
    startAutoScrollToDestination(Vec2(-w * percent / 100.0f, getInnerContainerPosition().y), time, attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float time, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    // The axes run differently: x starts from 0 and goes negative, y starts from minY and rises to
    // 0.
    const float minY = _contentSize.height - getInnerContainerSize().height;
    const float w = getInnerContainerSize().width - _contentSize.width;
    startAutoScrollToDestination(Vec2(-w * percent.x / 100.0f, minY - percent.y * minY / 100.0f), time, attenuated);
}

// The jumps use the same destinations as the timed scrolls but move in one step and report no
// AUTOSCROLL_ENDED themselves.
void ScrollView::jumpToBottom() { jumpToDestination(Vec2(getInnerContainerPosition().x, 0.0f)); }

void ScrollView::jumpToTop() {
    jumpToDestination(Vec2(getInnerContainerPosition().x, _contentSize.height - getInnerContainerSize().height));
}

void ScrollView::jumpToLeft() { jumpToDestination(Vec2(0.0f, getInnerContainerPosition().y)); }

void ScrollView::jumpToRight() {
    jumpToDestination(Vec2(_contentSize.width - getInnerContainerSize().width, getInnerContainerPosition().y));
}

void ScrollView::jumpToTopLeft() {
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2(0.0f, _contentSize.height - getInnerContainerSize().height));
}

void ScrollView::jumpToTopRight() {
    if (_direction != Direction::BOTH) return;
    const Size& inner = getInnerContainerSize();
    jumpToDestination(Vec2(_contentSize.width - inner.width, _contentSize.height - inner.height));
}

void ScrollView::jumpToBottomLeft() {
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2::ZERO);
}

void ScrollView::jumpToBottomRight() {
    if (_direction != Direction::BOTH) return;
    jumpToDestination(Vec2(_contentSize.width - getInnerContainerSize().width, 0.0f));
}

void ScrollView::jumpToPercentVertical(float percent) {
    // The result lies between minY at 0 percent and 0 at 100. A percentage beyond that range can
    // put the container outside, from where an enabled bounce brings it back.
    const float minY = _contentSize.height - getInnerContainerSize().height;
    jumpToDestination(Vec2(getInnerContainerPosition().x, minY - percent * minY / 100.0f));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    const float w = getInnerContainerSize().width - _contentSize.width;
    jumpToDestination(Vec2(-w * percent / 100.0f, getInnerContainerPosition().y));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    if (_direction != Direction::BOTH) return;
    const float minY = _contentSize.height - getInnerContainerSize().height;
    const float w = getInnerContainerSize().width - _contentSize.width;
    jumpToDestination(Vec2(-w * percent.x / 100.0f, minY - percent.y * minY / 100.0f));
}

}  // namespace stage2d::ui
