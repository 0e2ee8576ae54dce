#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace stage2d {

// A glyph of a colour strike is a PNG picture, which FreeType decodes with
// libpng as it loads the glyph: once to measure it, once to make it. libpng
// inflates every compressed text and colour profile chunk on the way (up to
// 8 MB from 8 KB each) and keeps it to the end of the read, so one label of
// a 1 x 1 picture with a hundred such chunks took 21 s and 928 MB. A picture
// is therefore looked at before FreeType loads it, and left out past the
// bound below.

// Bytes of compressed side data (zTXt, iTXt and iCCP chunks) a picture may
// hold: a colour profile fits, and libpng inflates at most about 8 MB of it.
inline constexpr uint32_t kMaxStrikePictureSideBytes = 8 * 1024;

// Whether the face has tables of strike pictures: sbix, or a bitmap location
// table (CBLC, EBLC, bloc).
bool hasStrikePictures(FT_Face face);

// Whether the picture FreeType would load for the glyph at the face's
// current size holds at most kMaxStrikePictureSideBytes of side data: the
// glyph's picture in the first strike of that size, in the bitmap tables and
// in sbix (following a 'dupe' to the glyph it names). A glyph with no picture,
// or none at this size, passes. The tables are read through FreeType, as it
// finds them in a collection or a compressed font, and the walk over a
// picture's chunks costs no more than libpng's over the same bytes.
bool isStrikePictureWithinBounds(FT_Face face, FT_UInt glyphIndex);

}  // namespace stage2d
