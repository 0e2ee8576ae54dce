/*
 * Blends four control points with cubic weights that add up to 1, so t = 0 gives p1 and t = 1
 * gives p2.
 */
#include "foundation/math/CardinalSpline.h"

namespace stage2d {

Vec2 ccCardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // A tension of 1 makes s zero, and the curve becomes the straight line from p1 to p2.
    const float s = (1 - tension) / 2;
    const float b1 = s * ((-t3 + (2 * t2)) - t);
    const float b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b4 = s * (t3 - t2);
    return Vec2(p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4);
}

}  // namespace stage2d
