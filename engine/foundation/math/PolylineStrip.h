#pragma once

#include <cstdint>

#include "foundation/math/Vec2.h"

namespace stage2d {

// Turns a polyline into the vertices of a triangle strip of width stroke: two
// vertices per point (entries 2i and 2i + 1 for point i), mitred at inner points
// and untwisted where consecutive pairs would cross. Only points offset to
// offset + count - 1 are recomputed (plus one pair before them in the untwisting
// pass), so vertices must hold 2 * (offset + count) entries and points
// offset + count entries. Writes only into vertices; allocates nothing.
void polylineToStrip(const Vec2* points, float stroke, Vec2* vertices, uint32_t offset, uint32_t count);

// Where line cd crosses line ab, as a fraction t of the length ab. False (t not
// written) when either line is a single point or the lines are parallel.
bool lineIntersectParam(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, float* t);

}  // namespace stage2d
