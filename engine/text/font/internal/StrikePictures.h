#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
//
// A glyph of a bitmap strike may also be a compound of other glyphs' images
// (image formats 8 and 9), which FreeType loads one by one, pictures and all,
// following compounds of compounds a hundred deep and each component as often
// as it is named: a chain of 30 compounds of two components each is 2^30
// loads from a 4 KB font. Compounds are held to the bounds of composite
// outlines (CompositeNesting.h), and every picture they lead to to the side
// data bound.

// Bytes of compressed side data (zTXt, iTXt and iCCP chunks) a picture may
// hold: a colour profile fits, and libpng inflates at most about 8 MB of it.
inline constexpr uint32_t kMaxStrikePictureSideBytes = 8 * 1024;

class StrikeTable;

// The strike pictures of a face at the size it has when this is made. Its
// tables are found once, and read straight from the bytes FreeType reads the
// face from (a font with 65,000 tables made each read a search of them all).
class StrikePictures {
public:
    enum class Verdict {
        Accepted,
        TooMuchSideData,     // a picture it leads to is past kMaxStrikePictureSideBytes
        CompoundPastBounds,  // compounds nest or load components past the composite bounds
    };

    // Null when the face has no tables of strike pictures (sbix, or a bitmap
    // location table: CBLC, EBLC, bloc).
    static std::unique_ptr<StrikePictures> forFace(FT_Face face);
    ~StrikePictures();

    // What FreeType would load for the glyph at the face's size: the glyph's
    // image in the first strike of that size, in the bitmap tables (with the
    // components of a compound, and theirs) and in sbix (following a 'dupe'
    // to the glyph it names). A glyph with no image, or none at this size,
    // passes. The walk over a picture's chunks costs no more than libpng's
    // over the same bytes. Uses none of the face's glyph slot.
    Verdict check(FT_UInt glyphIndex) const;

    // How often the strike checks of the process have asked FreeType for a
    // table: a few for each face, however many chunks or components they read.
    static uint64_t tableLookups();

private:
    explicit StrikePictures(FT_Face face);

    FT_Face _face;
    int _strike = -1;  // the strike at the face's size, or -1
    std::unique_ptr<StrikeTable> _sbix;
    std::unique_ptr<StrikeTable> _location;
    std::unique_ptr<StrikeTable> _data;
};

}  // namespace stage2d
