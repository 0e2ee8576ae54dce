#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"

namespace stage2d {

// A rasteriser that runs on the processor clips in its vertex stage, and one
// vertex outside the clip volume sends its whole chunk of a draw (about a
// thousand vertices) down a per-triangle path several times slower than the
// one that emits unclipped chunks. A sprite at the window's edge is enough:
// under the 3D projection the world seen at depth 0 is slightly smaller than
// the window, so a sprite touching an edge crosses the volume, and a tile map
// or a background crosses it every frame.
//
// SideClipper clips such triangles itself, against the volume's four sides
// moved inwards by a sliver (kInset of the half-size, a hundredth of a pixel
// on a 1,000-pixel view): what it hands the driver lies inside, so every chunk
// takes the fast path. A pixel is drawn when its centre is covered, half a
// pixel inside the view, so the sliver covers no pixel; the new vertices lie on
// the triangles' edges with their texture coordinates interpolated there, so the
// picture is the one the driver's own clipping draws, but for rounding: a pixel
// centre within about a thousandth of a pixel of an edge (or, filtered to the
// nearest texel, of a texel's border) may be decided the other way, and an
// interpolated channel may differ by one. Only triangles whose
// program places positions by the projection alone and whose corners share
// one colour are clipped here; any other is left to the driver, and so are
// the near and far planes.
class SideClipper {
public:
    static constexpr float kInset = 2e-5f;
    // A triangle clipped against four sides has at most seven corners.
    static constexpr unsigned kMostCorners = 7;
    static constexpr unsigned kMostIndices = (kMostCorners - 2) * 3;

    // Marks which of the first `count` vertices (at most 65,536: indices are
    // 16-bit) lie outside a side of the clip volume of `projection`, the
    // matrix the programs apply to positions; returns whether any does.
    bool markVertices(const Mat4& projection, const V3F_C4B_T2F* vertices, std::size_t count);

    // Where clip() writes: the index array, its capacity and how much is
    // written; the vertex array the new corners are appended to, its capacity
    // and how many vertices it holds.
    struct Output {
        GLushort* indices;
        unsigned indexCapacity;
        unsigned indexCount;
        V3F_C4B_T2F* vertices;
        unsigned vertexCapacity;
        unsigned vertexCount;
    };

    // Appends the `count` indices of `indices` (whole triangles) to the output,
    // each triangle that crosses the sides (when `clippable`, see above)
    // replaced by the triangles of its part inside, in its place, or by none
    // when that part is empty. `reserved` index slots are kept free for what
    // the caller appends after; a triangle that would not leave them is
    // appended as it is.
    // Returns how many triangles it clipped.
    unsigned clip(const GLushort* indices, std::size_t count, bool clippable, unsigned reserved, Output& out) const;

private:
    // Marks: outside a side; a position that is not a finite number, which
    // is left to the driver.
    enum : std::uint8_t { kOutside = 1, kNotFinite = 2 };

    // A corner of the polygon being clipped: clip coordinates, the vertex, and
    // the index of the original vertex it still is (or -1 for a new one).
    struct Corner {
        float clip[4];
        V3F_C4B_T2F vertex;
        int source;
    };

    bool clipsTriangle(const GLushort* triangle, const V3F_C4B_T2F* vertices) const;
    // Clips the triangle into `corners`; returns how many (fewer than 3: nothing inside).
    unsigned clipTriangle(const GLushort* triangle, const V3F_C4B_T2F* vertices, Corner* corners) const;

    Mat4 _projection;
    // By vertex number; entries past the last marked count keep older marks,
    // which only an index past its batch's vertices reads.
    std::array<std::uint8_t, 65536> _marks{};
};

}  // namespace stage2d
