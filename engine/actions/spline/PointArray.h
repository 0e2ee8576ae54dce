#pragma once

#include "foundation/base/Ref.h"
#include "foundation/math/CardinalSpline.h"
#include "foundation/math/Vec2.h"

#include <sys/types.h>

#include <vector>

namespace stage2d {

// An ordered list of control points for the spline actions. Look-ups clamp
// their index to the list, so a spline repeats its end points past its ends.
// Indices given to insert, replace and remove must lie inside the list.
class PointArray : public Ref, public Clonable {
public:
    static PointArray* create(ssize_t capacity);
    bool initWithCapacity(ssize_t capacity);

    void addControlPoint(const Vec2& controlPoint) { _points.push_back(controlPoint); }
    // Before position index (0 to count).
    void insertControlPoint(const Vec2& controlPoint, ssize_t index);
    void replaceControlPoint(const Vec2& controlPoint, ssize_t index) { _points[index] = controlPoint; }
    void removeControlPointAtIndex(ssize_t index);
    // Index clamped to [0, count - 1]; the zero point for an empty array.
    Vec2 getControlPointAtIndex(ssize_t index) const;
    ssize_t count() const { return static_cast<ssize_t>(_points.size()); }

    // A new autoreleased array in reverse order; this one is unchanged.
    PointArray* reverse() const;
    void reverseInPlace();
    PointArray* clone() const override;

    const std::vector<Vec2>& getControlPoints() const { return _points; }
    void setControlPoints(std::vector<Vec2> controlPoints) { _points = std::move(controlPoints); }

    PointArray() = default;

protected:
    std::vector<Vec2> _points;
};

}  // namespace stage2d
