#pragma once

#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace stage2d {

// Copies a bitmap FreeType rendered into `out` as one coverage byte a pixel
// (0 to 255), rows of exactly `width` bytes, top row first.
//
// FreeType's images are not always that: bitmap strikes and bitmap font formats
// give 1-bit rows padded to whole bytes (or more), other faces 2- or 4-bit grey
// or colour, and any row may be padded or run upwards (negative pitch). The
// pixel modes FreeType can convert become grey scaled to 255 levels; colour
// keeps its alpha. False (and `out` empty) for a mode that has no coverage.
bool copyGlyphCoverage(FT_Library library, const FT_Bitmap& bitmap, std::vector<unsigned char>& out);

}  // namespace stage2d
