#pragma once

#include "foundation/math/Vec2.h"

namespace stage2d {

// The point at local time t (0 ... 1) of the cardinal spline segment from p1 to
// p2, with p0 and p3 its neighbours; tension 0.5 gives a Catmull-Rom spline.
Vec2 ccCardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

}  // namespace stage2d
