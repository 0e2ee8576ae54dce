/*
 * Keeps the control points in a vector that the edits change in place, while reverse and clone
 * fill a fresh array from create, so changes to the result do not reach the source.
 */
#include "actions/spline/PointArray.h"

#include "actions/base/Action.h"

#include <algorithm>

namespace stage2d {

PointArray* PointArray::create(ssize_t capacity) {
    auto* points = new PointArray();
    return autoreleasedOrNull(points, points->initWithCapacity(capacity));
}

bool PointArray::initWithCapacity(ssize_t capacity) {
    _points.clear();
    // Reserving only saves later regrowth; count stays 0 until points are added.
    if (capacity > 0) _points.reserve(static_cast<size_t>(capacity));
    return true;
}

void PointArray::insertControlPoint(const Vec2& controlPoint, ssize_t index) {
    _points.insert(_points.begin() + index, controlPoint);
}

void PointArray::removeControlPointAtIndex(ssize_t index) { _points.erase(_points.begin() + index); }

Vec2 PointArray::getControlPointAtIndex(ssize_t index) const {
    // Must precede the clamp, whose upper bound would otherwise be -1, below its lower bound 0.
    // With three points, index -1 reads the first and 7 the third.
    if (_points.empty()) return Vec2::ZERO;
    const ssize_t last = count() - 1;
    return _points[static_cast<size_t>(std::clamp<ssize_t>(index, 0, last))];
}

PointArray* PointArray::reverse() const {
    PointArray* reversed = create(count());
    reversed->_points.assign(_points.rbegin(), _points.rend());
    return reversed;
}

void PointArray::reverseInPlace() { std::reverse(_points.begin(), _points.end()); }

PointArray* PointArray::clone() const {
    PointArray* copy = create(count());
    copy->_points = _points;
    return copy;
}

}  // namespace stage2d
