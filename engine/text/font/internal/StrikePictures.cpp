#include "text/font/internal/StrikePictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace stage2d {

namespace {

// One font table, read in pieces as FreeType finds it.
class TableReader {
public:
    TableReader() = default;
    TableReader(FT_Face face, FT_ULong tag) : _face(face), _tag(tag) {
        FT_ULong length = 0;
        _present = FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0;
        _length = _present ? length : 0;
    }

    // The first of the tables the face has, in the order FreeType looks.
    static TableReader firstOf(FT_Face face, std::initializer_list<FT_ULong> tags) {
        for (FT_ULong tag : tags) {
            TableReader table(face, tag);
            if (table.present()) return table;
        }
        return {};
    }

    bool present() const { return _present; }
    uint64_t length() const { return _length; }

    // False when the bytes are not all in the table.
    bool read(uint64_t offset, unsigned char* out, uint64_t count) const {
        if (!_present || offset > _length || count > _length - offset) return false;
        FT_ULong length = static_cast<FT_ULong>(count);
        return count == 0 || FT_Load_Sfnt_Table(_face, _tag, static_cast<FT_Long>(offset), out, &length) == 0;
    }
    bool u16(uint64_t offset, uint32_t& value) const {
        unsigned char bytes[2];
        if (!read(offset, bytes, 2)) return false;
        value = uint32_t{bytes[0]} << 8 | bytes[1];
        return true;
    }
    bool u32(uint64_t offset, uint32_t& value) const {
        unsigned char bytes[4];
        if (!read(offset, bytes, 4)) return false;
        value = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
        return true;
    }

private:
    FT_Face _face = nullptr;
    FT_ULong _tag = 0;
    bool _present = false;
    uint64_t _length = 0;
};

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Walks the chunks of the PNG picture in [begin, end) of the table as libpng
// reads them, header after header up to the end chunk or the picture's end,
// and stops once the side data is past the bound.
bool isPngWithinBounds(const TableReader& table, uint64_t begin, uint64_t end) {
    uint64_t sideBytes = 0;
    unsigned char header[8];  // length, type
    for (uint64_t at = begin + 8; at + 8 <= end && table.read(at, header, 8);
         at += 12 + uint64_t{bigEndian32(header)}) {
        const auto is = [&header](const char* type) { return std::memcmp(header + 4, type, 4) == 0; };
        if (is("zTXt") || is("iTXt") || is("iCCP")) {
            sideBytes += bigEndian32(header);
            if (sideBytes > kMaxStrikePictureSideBytes) return false;
        }
        if (is("IEND")) break;
    }
    return true;
}

// How many times a 'dupe' is followed to the glyph it names.
constexpr int kMaxDupes = 4;

bool isSbixPictureWithinBounds(FT_Face face, FT_UInt glyph, uint32_t strike, int dupesLeft) {
    const TableReader sbix(face, TTAG_sbix);
    uint32_t strikes = 0, strikeOffset = 0, start = 0, end = 0;
    if (!sbix.u32(4, strikes) || strike >= strikes || !sbix.u32(8 + 4 * uint64_t{strike}, strikeOffset) ||
        glyph >= static_cast<FT_UInt>(face->num_glyphs)) {
        return true;
    }
    // After the strike's size and resolution, an offset a glyph and one more.
    const uint64_t offsets = uint64_t{strikeOffset} + 4 + 4 * uint64_t{glyph};
    if (!sbix.u32(offsets, start) || !sbix.u32(offsets + 4, end) || uint64_t{end} < uint64_t{start} + 8) {
        return true;
    }
    // The picture: its origin (two 16-bit numbers), its kind, its bytes.
    const uint64_t picture = uint64_t{strikeOffset} + start;
    unsigned char kind[4];
    if (!sbix.read(picture + 4, kind, 4)) return true;
    if (std::memcmp(kind, "png ", 4) == 0) return isPngWithinBounds(sbix, picture + 8, uint64_t{strikeOffset} + end);
    uint32_t named = 0;
    if (std::memcmp(kind, "dupe", 4) == 0 && dupesLeft > 0 && sbix.u16(picture + 8, named)) {
        return isSbixPictureWithinBounds(face, named, strike, dupesLeft - 1);
    }
    return true;
}

// Finds the first of `count` entries of `size` bytes at `offset` for which
// `matches` holds (given the entry's bytes), reading a block of them at a
// time; its index, or `count` for none.
template <typename Matches>
uint64_t findEntry(const TableReader& table, uint64_t offset, uint64_t count, unsigned size, Matches matches) {
    count = std::min<uint64_t>(count, offset <= table.length() ? (table.length() - offset) / size : 0);
    std::array<unsigned char, 4096> block;
    const uint64_t perBlock = block.size() / size;
    for (uint64_t first = 0; first < count; first += perBlock) {
        const uint64_t entries = std::min(perBlock, count - first);
        if (!table.read(offset + first * size, block.data(), entries * size)) return count;
        for (uint64_t i = 0; i < entries; ++i) {
            if (matches(block.data() + i * size)) return first + i;
        }
    }
    return count;
}

uint32_t bigEndian16(const unsigned char* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

// Where the glyph's image lies in the data table, from the index subtable
// at `subtable` (its format, and the glyph's place in its range).
bool findImage(const TableReader& location, uint64_t subtable, uint32_t indexFormat, FT_UInt glyph, uint32_t firstGlyph,
               uint64_t& start, uint64_t& end) {
    const uint64_t k = glyph - firstGlyph;
    uint32_t a = 0, b = 0, size = 0, count = 0;
    switch (indexFormat) {
        case 1:  // an offset a glyph, 32-bit
            if (!location.u32(subtable + 8 + 4 * k, a) || !location.u32(subtable + 12 + 4 * k, b)) return false;
            break;
        case 3:  // an offset a glyph, 16-bit
            if (!location.u16(subtable + 8 + 2 * k, a) || !location.u16(subtable + 10 + 2 * k, b)) return false;
            break;
        case 2:  // images of one size, one after the other
            if (!location.u32(subtable + 8, size)) return false;
            start = k * size;
            end = start + size;
            return true;
        case 4: {  // (glyph, offset) pairs, one more than the glyphs
            if (!location.u32(subtable + 8, count)) return false;
            const uint64_t i = findEntry(location, subtable + 12, count, 4,
                                         [glyph](const unsigned char* pair) { return bigEndian16(pair) == glyph; });
            if (i >= count || !location.u16(subtable + 12 + 4 * i + 2, a) ||
                !location.u16(subtable + 12 + 4 * (i + 1) + 2, b)) {
                return false;
            }
            break;
        }
        case 5: {  // images of one size for the glyphs listed
            if (!location.u32(subtable + 8, size) || !location.u32(subtable + 20, count)) return false;
            const uint64_t i = findEntry(location, subtable + 24, count, 2,
                                         [glyph](const unsigned char* id) { return bigEndian16(id) == glyph; });
            if (i >= count) return false;
            start = i * size;
            end = start + size;
            return true;
        }
        default:
            return false;
    }
    start = a;
    end = b;
    return true;
}

bool isBitmapPictureWithinBounds(FT_Face face, FT_UInt glyph, uint32_t strike) {
    const TableReader location = TableReader::firstOf(face, {TTAG_CBLC, TTAG_EBLC, TTAG_bloc});
    const TableReader data = TableReader::firstOf(face, {TTAG_CBDT, TTAG_EBDT, TTAG_bdat});
    uint32_t strikes = 0, arrayOffset = 0, ranges = 0;
    // The strike's record (48 bytes): where its ranges of glyphs are listed, and how many.
    const uint64_t record = 8 + 48 * uint64_t{strike};
    if (!data.present() || !location.u32(4, strikes) || strike >= strikes || !location.u32(record, arrayOffset) ||
        !location.u32(record + 8, ranges)) {
        return true;
    }
    // Ranges: first and last glyph, then where the range's subtable is.
    const uint64_t range = findEntry(location, arrayOffset, ranges, 8, [glyph](const unsigned char* entry) {
        return bigEndian16(entry) <= glyph && glyph <= bigEndian16(entry + 2);
    });
    unsigned char entry[8];
    if (range >= ranges || !location.read(arrayOffset + 8 * range, entry, 8)) return true;
    const uint64_t subtable = uint64_t{arrayOffset} + bigEndian32(entry + 4);
    uint32_t indexFormat = 0, imageFormat = 0, imageData = 0;
    if (!location.u16(subtable, indexFormat) || !location.u16(subtable + 2, imageFormat) ||
        !location.u32(subtable + 4, imageData)) {
        return true;
    }
    // Pictures: 17 after small metrics (5 bytes), 18 after big ones (8), 19
    // with its metrics in the subtable; then the picture's length and bytes.
    const uint64_t metrics = imageFormat == 17 ? 5 : imageFormat == 18 ? 8 : imageFormat == 19 ? 0 : UINT64_MAX;
    uint64_t start = 0, end = 0;
    if (metrics == UINT64_MAX || !findImage(location, subtable, indexFormat, glyph, bigEndian16(entry), start, end)) {
        return true;
    }
    const uint64_t picture = uint64_t{imageData} + start + metrics;
    uint32_t length = 0;
    if (end < start + metrics + 4 || !data.u32(picture, length)) return true;
    return isPngWithinBounds(data, picture + 4, std::min(picture + 4 + length, uint64_t{imageData} + end));
}

// The strike FreeType draws from at the face's size: the first whose size is
// the face's, rounded to whole pixels as FreeType rounds it; -1 for none.
FT_Int currentStrike(FT_Face face) {
    if (!FT_HAS_FIXED_SIZES(face) || face->size == nullptr) return -1;
    const FT_Pos x = FT_Pos{face->size->metrics.x_ppem} * 64;
    const FT_Pos y = FT_Pos{face->size->metrics.y_ppem} * 64;
    const auto round = [](FT_Pos value) { return (value + 32) & ~FT_Pos{63}; };
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        const FT_Bitmap_Size& size = face->available_sizes[i];
        if (round(size.x_ppem) == x && round(size.y_ppem) == y) return i;
    }
    return -1;
}

}  // namespace

bool hasStrikePictures(FT_Face face) {
    for (FT_ULong tag : {TTAG_sbix, TTAG_CBLC, TTAG_EBLC, TTAG_bloc}) {
        if (TableReader(face, tag).present()) return true;
    }
    return false;
}

bool isStrikePictureWithinBounds(FT_Face face, FT_UInt glyphIndex) {
    const FT_Int strike = currentStrike(face);
    // FreeType reads one family of tables; both are looked at when a font has both.
    return strike < 0 || (isBitmapPictureWithinBounds(face, glyphIndex, static_cast<uint32_t>(strike)) &&
                          isSbixPictureWithinBounds(face, glyphIndex, static_cast<uint32_t>(strike), kMaxDupes));
}

}  // namespace stage2d
