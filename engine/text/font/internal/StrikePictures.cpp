#include "text/font/internal/StrikePictures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "text/font/internal/CompositeNesting.h"

namespace stage2d {

namespace {

std::atomic<uint64_t> g_tableLookups{0};

FT_Error loadTable(FT_Face face, FT_ULong tag, FT_Long offset, FT_Byte* out, FT_ULong* length) {
    g_tableLookups.fetch_add(1, std::memory_order_relaxed);
    return FT_Load_Sfnt_Table(face, tag, offset, out, length);
}

uint32_t bigEndian16(const unsigned char* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Where the table lies in the bytes FreeType reads the face from, when it
// reads them from memory: the first entry of the tag in the face's table
// directory that is not empty and lies within the bytes, as FreeType takes it.
// Null when the face is not read from memory or the entry found is not the
// table FreeType reads (its length and first bytes are compared).
const unsigned char* tableInMemory(FT_Face face, FT_ULong tag, uint64_t length) {
    const FT_Stream stream = face->stream;
    if (!stream || stream->read || !stream->base || length == 0) return nullptr;
    const unsigned char* base = stream->base;
    const uint64_t size = stream->size;
    uint64_t directory = 0;
    if (size >= 12 && std::memcmp(base, "ttcf", 4) == 0) {
        const uint64_t index = static_cast<uint64_t>(face->face_index & 0xFFFF);
        if (index >= bigEndian32(base + 8) || 16 + 4 * index > size) return nullptr;
        directory = bigEndian32(base + 12 + 4 * index);
    }
    if (directory > size || size - directory < 12) return nullptr;
    const uint64_t tables = bigEndian16(base + directory + 4);
    for (uint64_t i = 0; i < tables; ++i) {
        const uint64_t record = directory + 12 + 16 * i;
        if (record + 16 > size) return nullptr;
        const uint64_t offset = bigEndian32(base + record + 8);
        const uint64_t bytes = bigEndian32(base + record + 12);
        if (bigEndian32(base + record) != tag || bytes == 0 || offset > size || bytes > size - offset) continue;
        std::array<unsigned char, 64> first;
        FT_ULong count = static_cast<FT_ULong>(std::min<uint64_t>(length, first.size()));
        if (bytes != length || loadTable(face, tag, 0, first.data(), &count) != 0 ||
            std::memcmp(first.data(), base + offset, count) != 0) {
            return nullptr;
        }
        return base + offset;
    }
    return nullptr;
}

}  // namespace

// One font table, found once: read where FreeType reads it in memory, or
// copied out once when it is not found there.
class StrikeTable {
public:
    // The first of the tables the face has, in the order FreeType looks; null for none.
    static std::unique_ptr<StrikeTable> firstOf(FT_Face face, std::initializer_list<FT_ULong> tags) {
        for (FT_ULong tag : tags) {
            FT_ULong length = 0;
            if (loadTable(face, tag, 0, nullptr, &length) == 0) {
                return std::unique_ptr<StrikeTable>(new StrikeTable(face, tag, length));
            }
        }
        return nullptr;
    }

    uint64_t length() const { return _length; }

    // False when the bytes are not all in the table.
    bool read(uint64_t offset, unsigned char* out, uint64_t count) const {
        if (offset > _length || count > _length - offset) return false;
        if (count > 0) std::memcpy(out, _bytes + offset, count);
        return true;
    }
    bool u16(uint64_t offset, uint32_t& value) const {
        unsigned char bytes[2];
        if (!read(offset, bytes, 2)) return false;
        value = bigEndian16(bytes);
        return true;
    }
    bool u32(uint64_t offset, uint32_t& value) const {
        unsigned char bytes[4];
        if (!read(offset, bytes, 4)) return false;
        value = bigEndian32(bytes);
        return true;
    }

private:
    StrikeTable(FT_Face face, FT_ULong tag, FT_ULong length) : _length(length) {
        _bytes = tableInMemory(face, tag, length);
        if (_bytes) return;
        // FreeType holds no other copy of it (a table of a stream not in memory).
        _copy.resize(length);
        FT_ULong copied = length;
        if (length > 0 && loadTable(face, tag, 0, _copy.data(), &copied) != 0) {
            _copy.clear();
            _length = 0;
        }
        _bytes = _copy.data();
    }

    const unsigned char* _bytes = nullptr;
    uint64_t _length = 0;
    std::vector<unsigned char> _copy;
};

namespace {

// Walks the chunks of the PNG picture in [begin, end) of the table as libpng
// reads them, header after header up to the end chunk or the picture's end,
// and stops once the side data is past the bound.
bool isPngWithinBounds(const StrikeTable& table, uint64_t begin, uint64_t end) {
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

bool isSbixPictureWithinBounds(const StrikeTable& sbix, FT_UInt glyph, FT_Long glyphs, uint32_t strike, int dupesLeft) {
    uint32_t strikes = 0, strikeOffset = 0, start = 0, end = 0;
    if (!sbix.u32(4, strikes) || strike >= strikes || !sbix.u32(8 + 4 * uint64_t{strike}, strikeOffset) ||
        glyph >= static_cast<FT_ULong>(glyphs)) {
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
        return isSbixPictureWithinBounds(sbix, named, glyphs, strike, dupesLeft - 1);
    }
    return true;
}

// Finds the first of `count` entries of `size` bytes at `offset` for which
// `matches` holds (given the entry's bytes), reading a block of them at a
// time; its index, or `count` for none.
template <typename Matches>
uint64_t findEntry(const StrikeTable& table, uint64_t offset, uint64_t count, unsigned size, Matches matches) {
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

// Where the glyph's image lies in the data table, from the index subtable
// at `subtable` (its format, and the glyph's place in its range).
bool findImage(const StrikeTable& location, uint64_t subtable, uint32_t indexFormat, FT_UInt glyph, uint32_t firstGlyph,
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

// A glyph's image in the bitmap data table: its format and its bytes [begin, end).
struct BitmapImage {
    uint32_t format = 0;
    uint64_t begin = 0;
    uint64_t end = 0;
};

bool findBitmapImage(const StrikeTable& location, FT_UInt glyph, uint32_t strike, BitmapImage& image) {
    uint32_t strikes = 0, arrayOffset = 0, ranges = 0;
    // The strike's record (48 bytes): where its ranges of glyphs are listed, and how many.
    const uint64_t record = 8 + 48 * uint64_t{strike};
    if (!location.u32(4, strikes) || strike >= strikes || !location.u32(record, arrayOffset) ||
        !location.u32(record + 8, ranges)) {
        return false;
    }
    // Ranges: first and last glyph, then where the range's subtable is.
    const uint64_t range = findEntry(location, arrayOffset, ranges, 8, [glyph](const unsigned char* entry) {
        return bigEndian16(entry) <= glyph && glyph <= bigEndian16(entry + 2);
    });
    unsigned char entry[8];
    if (range >= ranges || !location.read(arrayOffset + 8 * range, entry, 8)) return false;
    const uint64_t subtable = uint64_t{arrayOffset} + bigEndian32(entry + 4);
    uint32_t indexFormat = 0, imageData = 0;
    uint64_t start = 0, end = 0;
    if (!location.u16(subtable, indexFormat) || !location.u16(subtable + 2, image.format) ||
        !location.u32(subtable + 4, imageData) ||
        !findImage(location, subtable, indexFormat, glyph, bigEndian16(entry), start, end) || end < start) {
        return false;
    }
    image.begin = imageData + start;
    image.end = imageData + end;
    return true;
}

// A walk over a bitmap glyph's image and the images its compounds name.
class BitmapWalk {
public:
    BitmapWalk(const StrikeTable& location, const StrikeTable& data, uint32_t strike)
        : _location(location), _data(data), _strike(strike) {}

    StrikePictures::Verdict check(FT_UInt glyph) {
        const CompositeNesting nesting = measure(glyph, kMaxCompositeDepth);
        if (_sideDataPast) return StrikePictures::Verdict::TooMuchSideData;
        if (nesting.depth > kMaxCompositeDepth || nesting.components > kMaxCompositeComponents) {
            return StrikePictures::Verdict::CompoundPastBounds;
        }
        return StrikePictures::Verdict::Accepted;
    }

private:
    static constexpr CompositeNesting kPastTheBounds{kMaxCompositeDepth + 1, kMaxCompositeComponents + 1};

    // `levelsLeft`: how many compound levels may still lie at and below the
    // glyph. A result past a bound only says that it is past.
    CompositeNesting measure(FT_UInt glyph, int levelsLeft) {
        if (auto known = _measured.find(glyph); known != _measured.end()) return known->second;
        BitmapImage image;
        if (!findBitmapImage(_location, glyph, _strike, image)) return _measured[glyph] = CompositeNesting{};
        // Pictures: 17 after small metrics (5 bytes), 18 after big ones (8),
        // 19 with its metrics in the subtable; then the picture's length and bytes.
        if (image.format >= 17 && image.format <= 19) {
            const uint64_t picture = image.begin + (image.format == 17 ? 5 : image.format == 18 ? 8 : 0);
            uint32_t length = 0;
            if (image.end >= picture + 4 && _data.u32(picture, length) &&
                !isPngWithinBounds(_data, picture + 4, std::min(picture + 4 + length, image.end))) {
                _sideDataPast = true;
                return kPastTheBounds;
            }
            return _measured[glyph] = CompositeNesting{};
        }
        // Compounds: 8 after small metrics and a pad byte, 9 after big
        // metrics; then the count of components, each a glyph and an offset
        // (4 bytes), all within the image or none loaded.
        const uint64_t count = image.format == 8 ? image.begin + 6 : image.format == 9 ? image.begin + 8 : 0;
        uint32_t components = 0;
        if (count == 0 || !_data.u16(count, components) || count + 2 + 4 * uint64_t{components} > image.end) {
            return _measured[glyph] = CompositeNesting{};
        }
        if (levelsLeft == 0) return kPastTheBounds;
        CompositeNesting nesting;
        for (uint32_t i = 0; i < components; ++i) {
            uint32_t component = 0;
            _data.u16(count + 2 + 4 * uint64_t{i}, component);
            const CompositeNesting below = measure(component, levelsLeft - 1);
            nesting.depth = std::max(nesting.depth, below.depth + 1);
            nesting.components += below.components + 1;
            if (_sideDataPast || nesting.depth > kMaxCompositeDepth || nesting.components > kMaxCompositeComponents) {
                return kPastTheBounds;
            }
        }
        return _measured[glyph] = nesting;
    }

    const StrikeTable& _location;
    const StrikeTable& _data;
    uint32_t _strike;
    bool _sideDataPast = false;
    // Glyphs measured whole (never one cut short at a bound).
    std::unordered_map<FT_UInt, CompositeNesting> _measured;
};

// The strike FreeType draws from at the face's size: the first whose size is
// the face's, rounded to whole pixels as FreeType rounds it; -1 for none.
int currentStrike(FT_Face face) {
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

std::unique_ptr<StrikePictures> StrikePictures::forFace(FT_Face face) {
    bool has = false;
    for (FT_ULong tag : {TTAG_sbix, TTAG_CBLC, TTAG_EBLC, TTAG_bloc}) {
        FT_ULong length = 0;
        if (!has && loadTable(face, tag, 0, nullptr, &length) == 0) has = true;
    }
    return has ? std::unique_ptr<StrikePictures>(new StrikePictures(face)) : nullptr;
}

StrikePictures::StrikePictures(FT_Face face) : _face(face), _strike(currentStrike(face)) {
    if (_strike < 0) return;
    _sbix = StrikeTable::firstOf(face, {TTAG_sbix});
    _location = StrikeTable::firstOf(face, {TTAG_CBLC, TTAG_EBLC, TTAG_bloc});
    _data = StrikeTable::firstOf(face, {TTAG_CBDT, TTAG_EBDT, TTAG_bdat});
}

StrikePictures::~StrikePictures() = default;

StrikePictures::Verdict StrikePictures::check(FT_UInt glyphIndex) const {
    if (_strike < 0) return Verdict::Accepted;
    const auto strike = static_cast<uint32_t>(_strike);
    // FreeType reads one family of tables; both are looked at when a font has both.
    if (_location && _data) {
        const Verdict verdict = BitmapWalk(*_location, *_data, strike).check(glyphIndex);
        if (verdict != Verdict::Accepted) return verdict;
    }
    if (_sbix && !isSbixPictureWithinBounds(*_sbix, glyphIndex, _face->num_glyphs, strike, kMaxDupes)) {
        return Verdict::TooMuchSideData;
    }
    return Verdict::Accepted;
}

uint64_t StrikePictures::tableLookups() { return g_tableLookups.load(std::memory_order_relaxed); }

}  // namespace stage2d
