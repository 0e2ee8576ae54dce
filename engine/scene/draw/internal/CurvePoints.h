#pragma once
// The points of the curves that the draw node and the immediate drawing
// functions both draw as line strips. Each is empty when the curve cannot be
// drawn (no segments or more than 2^20 of them, no control points); more
// than 2^20 segments also logs one line.

#include <vector>

#include "foundation/math/Vec2.h"

namespace stage2d::curves {

// Whether a shape of `segments` segments can be drawn: false for none, and for
// more than 2^20 (with a log line). For shapes built outside this file.
bool acceptsSegments(unsigned int segments);

// segments + 1 points on the ellipse around center, from angle on; the last
// repeats the first.
std::vector<Vec2> circle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY);
// segments + 1 points, the last exactly the destination.
std::vector<Vec2> quadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments);
std::vector<Vec2> cubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                              unsigned int segments);
// segments + 1 points through the control points, looked up clamped to the list.
std::vector<Vec2> cardinalSpline(const std::vector<Vec2>& controlPoints, float tension, unsigned int segments);

}  // namespace stage2d::curves
