#pragma once

// Small TrueType fonts written at test time, for the faults only a font built
// for them shows: glyphs of any size in em, composite glyphs nested to any
// depth, colour bitmap strikes whose pictures claim any size. The tables are
// the few FreeType needs (cmap, glyf, head, hhea, hmtx, loca, maxp, and sbix
// or CBLC and CBDT when asked); checksums are left 0, which FreeType does not check.

#include <cstdint>
#include <string>
#include <vector>

namespace text_test {

struct FixtureGlyph {
    // A rectangle in font units (none when xMax <= xMin), or, when there are
    // components, a composite of those glyphs (each at the origin).
    int16_t xMin = 0;
    int16_t yMin = 0;
    int16_t xMax = 0;
    int16_t yMax = 0;
    std::vector<uint16_t> components;
    uint16_t advance = 0;
    // The characters that map to this glyph.
    std::u32string characters;
    // The glyph's picture in the colour strike ("" for none): the bytes after
    // the picture's origin and its 'png ' tag.
    std::string png;
    // In colour bitmap tables, when there is no picture: the glyph's image is
    // a compound of these glyphs' images, each at the origin, as large as the
    // picture its first component leads to.
    std::vector<uint16_t> strikeComponents;
};

struct FixtureFont {
    uint16_t unitsPerEm = 1000;
    int16_t ascender = 800;
    int16_t descender = -200;
    // What the profile claims; FreeType does not hold glyphs to it.
    uint16_t maxComponentDepth = 1;
    // The colour strike's size in pixels an em; 0 for a font without one.
    uint16_t strikePpem = 0;
    // Where the strike is: an sbix table, or colour bitmap tables (CBLC and
    // CBDT, each picture after its small metrics, which are taken from the
    // picture's header and so hold 255 pixels a side at most).
    enum class StrikeTables { Sbix, ColourBitmaps };
    StrikeTables strikeTables = StrikeTables::Sbix;
    // Empty tables of a kind no reader knows, listed before every other table.
    int emptyTables = 0;
    // Glyph 0 is the missing glyph.
    std::vector<FixtureGlyph> glyphs;
};

// A rectangle glyph of width x height font units on the baseline, advancing
// by its width, for the characters given.
FixtureGlyph box(int16_t width, int16_t height, std::u32string characters);

// The font file's bytes.
std::string buildTrueTypeFont(const FixtureFont& font);

// A PNG of width x height pixels, 8-bit RGBA, every pixel `rgba` (0xRRGGBBAA).
std::string solidPng(uint32_t width, uint32_t height, uint32_t rgba);
// `png` with `count` chunks of `type` and `data` after its header.
std::string withPngChunks(const std::string& png, const std::string& type, const std::string& data, int count);
// A zlib stream that inflates to `size` bytes (made a piece at a time).
std::string deflated(size_t size);

// Big-endian writers: every number in these files is big-endian.
void u16(std::string& out, uint32_t value);
void u32(std::string& out, uint32_t value);
// The big-endian number of `count` bytes (at most 4) at `at` in `bytes`.
uint32_t readBigEndian(const std::string& bytes, size_t at, int count);

// `size` rounded up to whole 4-byte words, as a font's tables are laid.
uint64_t wordAligned(uint64_t size);

// A plain font's tables, in the order of its table directory.
struct SfntTable {
    std::string tag;
    std::string bytes;
};
std::vector<SfntTable> sfntTables(const std::string& sfnt);

// `plain` deflated in one go at the best level, in a zlib stream or, with
// Gzip, in a gzip one (its header and trailer written by zlib).
enum class DeflateWrapper { Zlib, Gzip };
std::string deflateStream(const std::string& plain, DeflateWrapper wrapper = DeflateWrapper::Zlib);

// The font in the compressed web format: each table deflated, and one more
// table of `paddingBytes` zero bytes (none for 0), deflated too.
std::string woffFont(const std::string& sfnt, uint32_t paddingBytes = 0);

// A PNG whose header claims width x height pixels, followed by a few bytes of
// image data and its end: a decoder learns the size before finding the data
// short.
std::string pngClaiming(uint32_t width, uint32_t height);

}  // namespace text_test
