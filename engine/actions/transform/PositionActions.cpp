/*
 * Moves a node along a straight line, a series of arcs or a cubic curve. Each action records the
 * node's position at its start; each update computes an offset from the progress value and passes
 * it to stackOffset, which first shifts the recorded start by any outside movement. The position
 * written is kept as the reference for the next update, so a start must come before updates. The
 * variants with an absolute destination reuse the relative update: at their start they turn the
 * destination into an offset from where the node stands, and they are cloned from the untouched
 * destination.
 */
#include "actions/transform/PositionActions.h"

#include "foundation/base/Log.h"
#include "scene/node/Node.h"

#include <math.h>

namespace stage2d {

namespace {

// The cubic of one coordinate, from 0 through the control values b, c to d.
float bezierAt(float a, float b, float c, float d, float t) {
    // The four weights sum to 1, so t 0 gives a and t 1 gives d. With a 0, b 2, c 8, d 10 and t
    // 0.5 the sum is 0.75 + 3 + 1.25 = 5.
    return (::powf(1.0f - t, 3.0f) * a + 3.0f * t * (1.0f - t) * (1.0f - t) * b) + 3.0f * t * t * (1.0f - t) * c +
           ::powf(t, 3.0f) * d;
}

// Takes over what moved the node since the last update, then places it at
// start + offset. Returns the position written.
template <typename V>
V stackOffset(V& start, const V& previous, const V& current, const V& offset) {
    // With start 0, previous 10, current 13 and offset 20, something else moved the node by 3, so
    // start becomes 3 and 23 is returned. The caller must store that result as its previous
    // position, or its own step would count as outside movement next time.
    start = start + (current - previous);
    return start + offset;
}

}  // namespace

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition) {
    return create(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

MoveBy* MoveBy::create(float duration, const Vec3& deltaPosition) {
    auto* action = new MoveBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, deltaPosition));
}

bool MoveBy::initWithDuration(float duration, const Vec3& deltaPosition) {
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Both begin at the current position, so the first update takes over only movement made after
    // the start.
    _previousPosition = _startPosition = target->getPosition3D();
}

void MoveBy::update(float t) {
    if (_target == nullptr) return;
    const Vec3 next = stackOffset(_startPosition, _previousPosition, _target->getPosition3D(), _positionDelta * t);
    _target->setPosition3D(next);
    _previousPosition = next;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }
MoveBy* MoveBy::reverse() const { return create(_duration, -_positionDelta); }

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    // The end z is 0, so a node at another depth also travels to z 0.
    return create(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create(float duration, const Vec3& position) {
    auto* action = new MoveTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, position));
}

bool MoveTo::initWithDuration(float duration, const Vec3& position) {
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Depends on where the node stands, so it is worked out at each start: from x 30 to an end x
    // of 100 it is 70, and a restart from x 50 gets 50.
    _positionDelta = _endPosition - target->getPosition3D();
}

MoveTo* MoveTo::clone() const { return create(_duration, _endPosition); }

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps) {
    auto* action = new JumpBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, position, height, jumps));
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps) {
    if (jumps < 0) {
        log("JumpBy::initWithDuration error: Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _delta = position;
    _height = height;
    _jumps = jumps;
    return true;
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previousPosition = _startPosition = target->getPosition();
}

void JumpBy::update(float t) {
    if (_target == nullptr) return;
    // frac runs from 0 to 1 within each jump, and 4 * frac * (1 - frac) is a parabola that is 0 at
    // both ends and 1 in the middle, so _height is the peak over the straight line. With 2 jumps,
    // height 50 and t 0.25, frac is 0.5 and the arc adds 50. At t 1 frac is 0, so the node ends on
    // _delta; 0 jumps leaves a straight line.
    const float frac = ::fmodf(static_cast<float>(_jumps) * t, 1.0f);
    const float y = _delta.y * t + (_height * 4.0f * frac) * (1.0f - frac);
    const float x = _delta.x * t;
    const Vec2 next = stackOffset(_startPosition, _previousPosition, _target->getPosition(), Vec2(x, y));
    _target->setPosition(next);
    _previousPosition = next;
}

JumpBy* JumpBy::clone() const { return create(_duration, _delta, _height, _jumps); }
// Only the travel is negated; the height keeps its sign, so the way back arcs to the same side.
JumpBy* JumpBy::reverse() const { return create(_duration, Vec2(-_delta.x, -_delta.y), _height, _jumps); }

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    auto* action = new JumpTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, position, height, jumps));
}

// Does not go through JumpBy's init, so the jump check is repeated here. _delta is left for
// startWithTarget to fill.
bool JumpTo::initWithDuration(float duration, const Vec2& position, float height, int jumps) {
    if (jumps < 0) {
        log("JumpTo::initWithDuration error:Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    _height = height;
    _jumps = jumps;
    return true;
}

void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    // Uses the _startPosition that JumpBy's start has just recorded, so that call must come first.
    _delta = _endPosition - _startPosition;
}

JumpTo* JumpTo::clone() const { return create(_duration, _endPosition, _height, _jumps); }

BezierBy* BezierBy::create(float t, const BezierConfig& c) {
    auto* action = new BezierBy();
    return autoreleasedOrNull(action, action->initWithDuration(t, c));
}

bool BezierBy::initWithDuration(float t, const BezierConfig& c) {
    ActionInterval::initWithDuration(t);
    _config = c;
    return true;
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previousPosition = _startPosition = target->getPosition();
}

void BezierBy::update(float time) {
    if (_target == nullptr) return;
    const float x = bezierAt(0.0f, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, time);
    const float y = bezierAt(0.0f, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, time);
    const Vec2 next = stackOffset(_startPosition, _previousPosition, _target->getPosition(), Vec2(x, y));
    _target->setPosition(next);
    _previousPosition = next;
}

BezierBy* BezierBy::clone() const { return create(_duration, _config); }

BezierBy* BezierBy::reverse() const {
    BezierConfig r;
    // The way back starts at the old end, so the points are re-expressed relative to it and the
    // control points swap places. With end (10, 0) and controls (2, 5) and (8, 5), the result has
    // end (-10, 0) and controls (-2, 5) and (-8, 5).
    r.endPosition = -_config.endPosition;
    r.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    r.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    return create(_duration, r);
}

BezierTo* BezierTo::create(float t, const BezierConfig& c) {
    auto* action = new BezierTo();
    return autoreleasedOrNull(action, action->initWithDuration(t, c));
}

bool BezierTo::initWithDuration(float t, const BezierConfig& c) {
    ActionInterval::initWithDuration(t);
    _toConfig = c;
    return true;
}

void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    // The inherited update reads _config as offsets from the start. _toConfig stays absolute, so
    // another start or a clone can derive fresh offsets from a different position.
    _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
    _config.endPosition = _toConfig.endPosition - _startPosition;
}

BezierTo* BezierTo::clone() const { return create(_duration, _toConfig); }

}  // namespace stage2d
