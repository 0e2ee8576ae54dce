#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace stage2d {

// A point of an outline in double precision: the triangulation decides
// orientation and circle tests on these, not on the single-precision vertices
// the mesh is made of later.
struct OutlinePoint {
    double x = 0.0;
    double y = 0.0;
};

// Three indices into the outline, counter-clockwise (y up).
using OutlineTriangle = std::array<uint32_t, 3>;

// Triangulates a simple polygon without holes into its constrained Delaunay
// triangulation: ear clipping makes a first triangulation, then inner edges
// are flipped (Lawson) until each is locally Delaunay. Edges of the outline
// are never flipped, so the triangles cover exactly the polygon.
//
// The outline may be clockwise or counter-clockwise and is implicitly closed.
// Repeated consecutive points and straight-line vertices are allowed: a
// vertex that ends up only in zero-area corners is left out of the result.
// Fewer than three distinct points give no triangles. A self-intersecting
// outline is still cut into triangles (the walk never stalls), but they then
// cover the polygon only approximately.
std::vector<OutlineTriangle> triangulateSimplePolygon(const std::vector<OutlinePoint>& outline);

}  // namespace stage2d
