#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/Value.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "scene/sprite/PolygonInfo.h"

namespace stage2d::sheet {

// The placement of one frame of a sprite sheet, in texture pixels with the
// origin at the texture's top-left.
struct FramePlacement {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
};

// Reads the keys of a frame entry of that format (0 to 3); false for any other
// format.
bool readFramePlacement(const ValueMap& entry, int format, FramePlacement* placement);

// A list of integers written with single spaces between them: every space
// cuts, and each piece reads as its leading decimal integer, so an empty
// piece (two spaces in a row, a leading or trailing space) reads as 0. At
// most `limit` pieces are read.
std::vector<int> parseIntegerList(const std::string& text, size_t limit = SIZE_MAX);

// What became of a format-3 frame's mesh.
enum class FrameMesh {
    Built,
    // The lists do not describe a mesh: the frame is left out.
    Malformed,
    // A mesh, but not one the renderer draws in one command (more vertices or
    // indices than its buffers hold, or indices that are not whole
    // triangles): the frame is kept as its rectangle.
    Undrawable,
};

// The mesh of a format-3 frame from its "vertices", "verticesUV" and
// "triangles", the texture's size and the untrimmed size (pixels). Malformed:
// an odd number of vertex coordinates, fewer texture coordinates than vertex
// coordinates, or an index outside the vertices. Anything but Built puts the
// reason in *problem and leaves *polygon alone. The lists' lengths are checked
// before any is read, so a long one costs no more than its text.
FrameMesh buildFramePolygon(const ValueMap& entry, const Size& textureSize, const Size& sourceSize, float scaleFactor,
                            PolygonInfo* polygon, std::string* problem);

}  // namespace stage2d::sheet
