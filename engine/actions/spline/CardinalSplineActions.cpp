/*
 * Moves a node along a cardinal spline through a list of control points. Starting an action
 * derives the share of the run each segment gets and notes where the node stands; each update then
 * turns the run's time into a segment and a local time, evaluates the curve and passes the result
 * to updatePosition. The To kinds place the node on that result, while CardinalSplineBy adds the
 * position noted at start. Clones and reversals go back through create, so they pass the same
 * point check as a new action.
 */
#include "actions/spline/CardinalSplineActions.h"
#include "foundation/base/NumberConversions.h"

#include "foundation/base/Log.h"
#include "scene/node/Node.h"

namespace stage2d {

namespace {

// The one check every creation path shares: a spline needs a point.
bool hasPoints(const PointArray* points, const char* who) {
    if (points == nullptr || points->count() == 0) {
        log("%s error: the point array is null or empty", who);
        return false;
    }
    return true;
}

}  // namespace

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension) {
    auto* action = new CardinalSplineTo();
    return autoreleasedOrNull(action, action->initWithDuration(duration, points, tension));
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension) {
    if (!hasPoints(points, "CardinalSplineTo::initWithDuration")) return false;
    ActionInterval::initWithDuration(duration);
    setPoints(points);
    _tension = tension;
    return true;
}

void CardinalSplineTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Made by a script's new and never initialised: no points, nothing to follow.
    if (!_points || _points->count() == 0 || target == nullptr) return;
    // Five points make four segments of 0.25 each. A single point divides by zero here, which is
    // why update handles that count before it reads this value.
    _deltaT = 1.0f / static_cast<float>(_points->count() - 1);
    _previousPosition = target->getPosition();
    _accumulatedDiff = Vec2::ZERO;
}

void CardinalSplineTo::update(float time) {
    if (!_points || _points->count() == 0 || _target == nullptr) return;
    ssize_t p;
    float lt;
    if (_points->count() == 1) {
        // One point: 1/0 would give no local time; the node stays on the point.
        p = 0;
        lt = 0.0f;
    } else if (time == 1.0f) {
        p = _points->count() - 1;
        lt = 1.0f;
    } else {
        // With five points, time 0.6 gives p = 2 and lt = (0.6 - 0.5) / 0.25 = 0.4, so the node is
        // 40% through the third segment.
        p = static_cast<ssize_t>(stage2d::truncateToInt64(time / _deltaT));
        lt = (time - _deltaT * static_cast<float>(p)) / _deltaT;
    }
    // The indices run past both ends: p - 1 is -1 in the first segment, and p + 2 is count + 1 at
    // time 1.
    Vec2 newPos = ccCardinalSplineAt(_points->getControlPointAtIndex(p - 1), _points->getControlPointAtIndex(p),
                                     _points->getControlPointAtIndex(p + 1), _points->getControlPointAtIndex(p + 2),
                                     _tension, lt);
    // Whatever else moved the node since the last step shows up here. If it was shifted by 5
    // before each of two steps, the first adds 5 to the curve point and the second 10.
    const Vec2 diff = _target->getPosition() - _previousPosition;
    if (diff.x != 0.0f || diff.y != 0.0f) {
        _accumulatedDiff = _accumulatedDiff + diff;
        newPos = newPos + _accumulatedDiff;
    }
    updatePosition(newPos);
}

void CardinalSplineTo::updatePosition(const Vec2& newPos) {
    if (_target == nullptr) return;  // never started: there is no node to move
    _target->setPosition(newPos);
    _previousPosition = newPos;
}

CardinalSplineTo* CardinalSplineTo::clone() const {
    return _points ? create(_duration, _points->clone(), _tension) : nullptr;
}
CardinalSplineTo* CardinalSplineTo::reverse() const {
    return _points ? create(_duration, _points->reverse(), _tension) : nullptr;
}

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension) {
    auto* action = new CardinalSplineBy();
    return autoreleasedOrNull(action, action->initWithDuration(duration, points, tension));
}

void CardinalSplineBy::startWithTarget(Node* target) {
    CardinalSplineTo::startWithTarget(target);
    if (target != nullptr) _startPosition = target->getPosition();
}

void CardinalSplineBy::updatePosition(const Vec2& newPos) {
    if (_target == nullptr) return;
    const Vec2 p = newPos + _startPosition;
    _target->setPosition(p);
    // Stored with the start added, because update compares it with the node's real position; the
    // bare offset would read as outside movement.
    _previousPosition = p;
}

// Needs at least one point, which the callers check. Offsets 0, 10, 30 become differences 0, 10,
// 20, are reversed and rearranged to 0, 20, 10, then summed negatively to 0, -20, -30: the way
// back, measured from the old end.
PointArray* reverseRelativePoints(const PointArray* points) {
    PointArray* copy = points->clone();
    // Absolute offsets to differences between neighbours.
    Vec2 p = copy->getControlPointAtIndex(0);
    for (ssize_t i = 1; i < copy->count(); ++i) {
        const Vec2 current = copy->getControlPointAtIndex(i);
        copy->replaceControlPoint(current - p, i);
        // Keeps the offset as it was before the slot was overwritten, since the next difference
        // needs it.
        p = current;
    }
    PointArray* reversed = copy->reverse();
    p = reversed->getControlPointAtIndex(reversed->count() - 1);
    reversed->removeControlPointAtIndex(reversed->count() - 1);
    reversed->insertControlPoint(-p, 0);
    // Differences back to offsets from the new start.
    for (ssize_t i = 1; i < reversed->count(); ++i) {
        const Vec2 current = reversed->getControlPointAtIndex(i);
        const Vec2 absolute = p - current;
        reversed->replaceControlPoint(absolute, i);
        p = absolute;
    }
    return reversed;
}

CardinalSplineBy* CardinalSplineBy::clone() const {
    return _points ? create(_duration, _points->clone(), _tension) : nullptr;
}
CardinalSplineBy* CardinalSplineBy::reverse() const {
    return _points && _points->count() > 0 ? create(_duration, reverseRelativePoints(_points.get()), _tension)
                                           : nullptr;
}

CatmullRomTo* CatmullRomTo::create(float dt, PointArray* points) {
    auto* action = new CatmullRomTo();
    return autoreleasedOrNull(action, action->initWithDuration(dt, points));
}
bool CatmullRomTo::initWithDuration(float dt, PointArray* points) {
    // Fixes the tension at 0.5, so clone and reverse need not pass one on.
    return CardinalSplineTo::initWithDuration(dt, points, 0.5f);
}
CatmullRomTo* CatmullRomTo::clone() const { return _points ? create(_duration, _points->clone()) : nullptr; }
CatmullRomTo* CatmullRomTo::reverse() const { return _points ? create(_duration, _points->reverse()) : nullptr; }

CatmullRomBy* CatmullRomBy::create(float dt, PointArray* points) {
    auto* action = new CatmullRomBy();
    return autoreleasedOrNull(action, action->initWithDuration(dt, points));
}
bool CatmullRomBy::initWithDuration(float dt, PointArray* points) {
    return CardinalSplineTo::initWithDuration(dt, points, 0.5f);
}
CatmullRomBy* CatmullRomBy::clone() const { return _points ? create(_duration, _points->clone()) : nullptr; }
CatmullRomBy* CatmullRomBy::reverse() const {
    return _points && _points->count() > 0 ? create(_duration, reverseRelativePoints(_points.get())) : nullptr;
}

}  // namespace stage2d
