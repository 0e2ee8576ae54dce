/*
 * Builds font and PNG files as byte strings in memory, with sizes, nesting and counts chosen by
 * the caller. buildTrueTypeFont makes the tables from one FixtureFont and lays them out behind a
 * sorted directory; tables that describe one another, such as loca and glyf or hhea and hmtx, have
 * to agree on counts and offset widths. woffFont takes a finished font apart with sfntTables and
 * repacks its tables deflated. The PNG functions share one header and chunk writer, and their
 * results can serve as a glyph's picture. No state is kept between calls.
 */
#include "engine/text/TrueTypeFixture.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace text_test {

// Only the low 16 bits are written, high byte first, and the rest is dropped without notice:
// 0x12345 becomes 23 45.
void u16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void u32(std::string& out, uint32_t value) {
    u16(out, value >> 16);
    u16(out, value & 0xFFFF);
}

// The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over the value
// so far. Reading past the end throws, because at() checks the index.
uint32_t readBigEndian(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Adding 3 before the division rounds up without moving exact multiples: 5 gives 8, 8 stays 8 and
// 0 stays 0.
uint64_t wordAligned(uint64_t size) { return (size + 3) / 4 * 4; }

namespace {

void i16(std::string& out, int value) { u16(out, static_cast<uint16_t>(static_cast<int16_t>(value))); }

bool isComposite(const FixtureGlyph& glyph) { return !glyph.components.empty(); }
// Only the width decides: a rectangle with no height still counts as an outline. Composites do not
// count, so headTable leaves them out of the font's box and hmtxTable gives them a bearing of 0.
bool hasOutline(const FixtureGlyph& glyph) { return !isComposite(glyph) && glyph.xMax > glyph.xMin; }

// A glyph with neither components nor a rectangle gives no bytes at all. Its loca entry then
// equals the next one, which is how TrueType marks an empty glyph.
std::string glyphData(const FixtureGlyph& glyph, const FixtureFont& font) {
    std::string out;
    if (isComposite(glyph)) {
        i16(out, -1);  // a composite; its box is its first component's
        const FixtureGlyph& first = font.glyphs.at(glyph.components.front());
        for (int16_t bound : {first.xMin, first.yMin, first.xMax, first.yMax}) i16(out, bound);
        for (size_t i = 0; i < glyph.components.size(); ++i) {
            const bool more = i + 1 < glyph.components.size();
            // With two components the flags are 0x0023 and then 0x0003; a reader stops at the
            // first record without 0x0020, so the last one must not carry it.
            u16(out, 0x0003 | (more ? 0x0020 : 0));  // word x and y offsets, more components to come
            u16(out, glyph.components[i]);
            i16(out, 0);
            i16(out, 0);
        }
        return out;
    }
    if (!hasOutline(glyph)) return out;
    i16(out, 1);  // one contour
    for (int16_t bound : {glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax}) i16(out, bound);
    u16(out, 3);  // its last point
    u16(out, 0);  // no instructions
    // Four points on the curve, clockwise as outer contours run, each
    // coordinate a 16-bit step from the point before.
    for (int i = 0; i < 4; ++i) out.push_back('\x01');
    // For a box of 500 x 700 at the origin the x steps are 0, 0, 500, 0 and the y steps 0, 700, 0,
    // -700. All x steps come before all y steps.
    const int xs[] = {glyph.xMin, glyph.xMin, glyph.xMax, glyph.xMax};
    const int ys[] = {glyph.yMin, glyph.yMax, glyph.yMax, glyph.yMin};
    int last = 0;
    for (int x : xs) {
        i16(out, x - last);
        last = x;
    }
    // The y steps start from 0 again, not from the last x.
    last = 0;
    for (int y : ys) {
        i16(out, y - last);
        last = y;
    }
    if (out.size() % 2) out.push_back('\0');
    return out;
}

std::string cmapTable(const FixtureFont& font) {
    // The map puts the characters in ascending order, which format 12 requires of its groups. A
    // character listed by two glyphs goes to the later glyph.
    std::map<char32_t, uint32_t> map;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        for (char32_t c : font.glyphs[index].characters) map[c] = static_cast<uint32_t>(index);
    }
    std::string out;
    u16(out, 0);   // version
    u16(out, 1);   // one subtable:
    u16(out, 3);   // Windows
    u16(out, 10);  // full Unicode
    u32(out, 12);  // at this offset
    u16(out, 12);  // format 12: groups of characters and glyphs
    u16(out, 0);
    // The subtable's length counts its own 16-byte header and 12 bytes a group, so three
    // characters give 52.
    u32(out, 16 + 12 * static_cast<uint32_t>(map.size()));
    u32(out, 0);  // language
    u32(out, static_cast<uint32_t>(map.size()));
    for (const auto& [character, glyph] : map) {
        // Start and end are the same character: each group covers just one, even where
        // neighbouring characters have neighbouring glyphs.
        u32(out, character);
        u32(out, character);
        u32(out, glyph);
    }
    return out;
}

std::string headTable(const FixtureFont& font) {
    std::string out;
    u32(out, 0x00010000);
    u32(out, 0x00010000);  // revision
    u32(out, 0);           // checksum adjustment
    u32(out, 0x5F0F3CF5);  // magic
    u16(out, 0x000B);      // flags: baseline and left side bearing at 0, integer scaling
    u16(out, font.unitsPerEm);
    for (int i = 0; i < 4; ++i) u32(out, 0);  // created, modified
    // Starting from 0 keeps the origin inside the font's box, even when every outline lies away
    // from it.
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (const FixtureGlyph& glyph : font.glyphs) {
        if (!hasOutline(glyph)) continue;
        xMin = std::min(xMin, glyph.xMin);
        yMin = std::min(yMin, glyph.yMin);
        xMax = std::max(xMax, glyph.xMax);
        yMax = std::max(yMax, glyph.yMax);
    }
    for (int16_t bound : {xMin, yMin, xMax, yMax}) i16(out, bound);
    u16(out, 0);  // mac style
    u16(out, 8);  // smallest readable size
    i16(out, 2);  // direction hint
    // This has to match buildTrueTypeFont, which writes loca with u32; with 0 here a reader would
    // take the entries for 16-bit halves of offsets.
    i16(out, 1);  // long offsets in loca
    i16(out, 0);
    return out;
}

std::string hheaTable(const FixtureFont& font) {
    std::string out;
    u32(out, 0x00010000);
    i16(out, font.ascender);
    i16(out, font.descender);
    i16(out, 0);  // line gap
    uint16_t widest = 0;
    for (const FixtureGlyph& glyph : font.glyphs) widest = std::max(widest, glyph.advance);
    u16(out, widest);
    for (int i = 0; i < 3; ++i) i16(out, 0);  // side bearings, extent
    i16(out, 1);                              // caret slope rise
    for (int i = 0; i < 7; ++i) i16(out, 0);  // run, offset, reserved, metric format
    // The number of full metrics equals the number of glyphs, so hmtxTable must write an advance
    // and a bearing for each glyph, with no shortened tail.
    u16(out, static_cast<uint16_t>(font.glyphs.size()));
    return out;
}

std::string hmtxTable(const FixtureFont& font) {
    std::string out;
    for (const FixtureGlyph& glyph : font.glyphs) {
        u16(out, glyph.advance);
        i16(out, hasOutline(glyph) ? glyph.xMin : 0);
    }
    return out;
}

std::string maxpTable(const FixtureFont& font) {
    std::string out;
    u32(out, 0x00010000);
    u16(out, static_cast<uint16_t>(font.glyphs.size()));
    u16(out, 4);                              // points
    u16(out, 1);                              // contours
    u16(out, 4);                              // composite points
    u16(out, 1);                              // composite contours
    u16(out, 2);                              // zones
    for (int i = 0; i < 6; ++i) u16(out, 0);  // twilight, storage, definitions, stack, instructions
    size_t components = 1;
    for (const FixtureGlyph& glyph : font.glyphs) components = std::max(components, glyph.components.size());
    u16(out, static_cast<uint16_t>(components));
    // The claimed depth is written as given and not worked out from the components, so a font can
    // nest deeper than it says.
    u16(out, font.maxComponentDepth);
    return out;
}

std::string sbixTable(const FixtureFont& font) {
    std::string out;
    u16(out, 1);   // version
    u16(out, 1);   // flags
    u32(out, 1);   // one strike
    u32(out, 12);  // at this offset
    std::string strike;
    u16(strike, font.strikePpem);
    u16(strike, 72);  // pixels an inch
    // Offsets count from the strike's start: 4 bytes of size and resolution, then one offset a
    // glyph and a closing one. Three glyphs put the first picture at 4 + 4 * 4 = 20.
    const uint32_t offsets = 4 + 4 * static_cast<uint32_t>(font.glyphs.size() + 1);
    std::string pictures;
    for (const FixtureGlyph& glyph : font.glyphs) {
        // The offset is written before the check for a picture, so a glyph without one has the
        // same offset as the next, a length of 0.
        u32(strike, offsets + static_cast<uint32_t>(pictures.size()));
        if (glyph.png.empty()) continue;
        i16(pictures, 0);
        i16(pictures, 0);
        pictures += "png ";
        pictures += glyph.png;
    }
    u32(strike, offsets + static_cast<uint32_t>(pictures.size()));
    return out + strike + pictures;
}

// A picture's side in its header (0 for bytes too short to be a PNG),
// within the 8 bits of small metrics.
uint8_t pictureSide(const std::string& png, size_t at) {
    // The bytes need not be a real PNG, so the length is checked before the header field is read.
    if (png.size() < at + 4) return 0;
    uint32_t side = 0;
    for (size_t i = 0; i < 4; ++i) side = side << 8 | static_cast<unsigned char>(png[at + i]);
    return static_cast<uint8_t>(std::min<uint32_t>(side, 255));
}

// The picture a compound's first component leads to ("" for none).
const std::string& leadingPicture(const FixtureFont& font, uint16_t glyph) {
    const FixtureGlyph* at = &font.glyphs.at(glyph);
    // Components may lead back to a glyph already visited. The count of levels ends such a loop
    // after as many steps as the font has glyphs, with an empty picture as the result.
    for (size_t levels = 0; at->png.empty() && !at->strikeComponents.empty() && levels < font.glyphs.size(); ++levels) {
        at = &font.glyphs.at(at->strikeComponents.front());
    }
    return at->png;
}

// A glyph's image in CBDT: its picture after its small metrics and length
// (format 17), or the compound of its components after its big metrics
// (format 9); "" for none.
std::string colourBitmapImage(const FixtureFont& font, uint16_t glyph, uint16_t& format) {
    const FixtureGlyph& source = font.glyphs[glyph];
    const bool compound = source.png.empty() && !source.strikeComponents.empty();
    const std::string& png = compound ? leadingPicture(font, glyph) : source.png;
    // A compound is kept even when its components lead to no picture; its metrics then claim 0 x
    // 0.
    if (png.empty() && !compound) return "";
    // In a PNG the width is at byte 16, after the 8-byte signature and the header chunk's length
    // and type, and the height follows at 20.
    const auto width = static_cast<char>(pictureSide(png, 16));
    const auto height = static_cast<char>(pictureSide(png, 20));
    std::string image = {height, width, 0, height, width};  // height, width, bearings x and y, advance
    if (!compound) {
        format = 17;
        u32(image, static_cast<uint32_t>(png.size()));
        return image + png;
    }
    format = 9;
    // These three bytes extend the 5 bytes of small metrics to the 8 of big metrics, so the
    // component count must come straight after them.
    image += {0, 0, height};  // vertical bearings and advance
    u16(image, static_cast<uint16_t>(source.strikeComponents.size()));
    for (uint16_t component : source.strikeComponents) {
        u16(image, component);
        image += {0, 0};  // at the origin
    }
    return image;
}

// The colour bitmap tables: CBLC with one strike, a range of one glyph for
// each glyph with an image, each range's subtable of 32-bit offsets into
// CBDT; CBDT with the images.
std::pair<std::string, std::string> colourBitmapTables(const FixtureFont& font) {
    const auto last = static_cast<uint16_t>(font.glyphs.size() - 1);
    // The size is a single byte in the strike record and is capped at 127: a strikePpem of 200 is
    // written as 127.
    const auto ppem = static_cast<uint8_t>(std::min<uint16_t>(font.strikePpem, 127));
    std::string cbdt;
    u32(cbdt, 0x00030000);
    std::vector<std::pair<uint16_t, std::string>> ranges;  // a glyph, its subtable
    // Glyph 0 is passed over, so the missing glyph has no image even if it is given a picture.
    for (uint16_t glyph = 1; glyph <= last; ++glyph) {
        uint16_t format = 0;
        const std::string image = colourBitmapImage(font, glyph, format);
        if (image.empty()) continue;
        std::string subtable;
        u16(subtable, 1);  // 32-bit offsets
        u16(subtable, format);
        // The image's place is the size of CBDT before the image is appended; the first is at 4,
        // after the version. Appending any earlier would point past the image.
        u32(subtable, static_cast<uint32_t>(cbdt.size()));
        // The start and end of the one image, relative to the place above; a reader takes their
        // difference as its length.
        u32(subtable, 0);
        u32(subtable, static_cast<uint32_t>(image.size()));
        ranges.emplace_back(glyph, subtable);
        cbdt += image;
    }
    std::string array;
    std::string subtables;
    for (const auto& [glyph, subtable] : ranges) {
        u16(array, glyph);
        u16(array, glyph);
        // Offsets count from the start of the array, whose records take 8 bytes each, and each
        // subtable is 16 bytes long. With two ranges the subtables are at 16 and 32.
        u32(array, static_cast<uint32_t>(8 * ranges.size() + subtables.size()));
        subtables += subtable;
    }
    std::string cblc;
    u32(cblc, 0x00030000);
    u32(cblc, 1);       // one strike:
    // The 8 bytes are the table's header and the 48 the single strike record, which the writes
    // from here to the sizes below must fill exactly.
    u32(cblc, 8 + 48);  // its ranges here,
    u32(cblc, static_cast<uint32_t>(array.size() + subtables.size()));
    u32(cblc, static_cast<uint32_t>(ranges.size()));
    u32(cblc, 0);
    for (int direction = 0; direction < 2; ++direction) {  // line metrics: ascender, descender, the rest 0
        // Four fifths of the size above the baseline and one fifth below: 100 gives 80 and -20.
        // With the ten zeros each direction takes 12 bytes.
        cblc += {static_cast<char>(ppem * 4 / 5), static_cast<char>(-(ppem / 5))};
        cblc += std::string(10, '\0');
    }
    u16(cblc, 1);
    u16(cblc, last);
    cblc += {static_cast<char>(ppem), static_cast<char>(ppem), 32, 1};  // sizes, 32-bit colour, horizontal
    return {cblc + array + subtables, cbdt};
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The mask is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only to bits that need it.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. Both are written to
// one string first and then split around the chunk's body.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string out;
    u32(out, static_cast<uint32_t>(data.size()));
    u32(out, crc32(type + data));
    return out.substr(0, 4) + type + data + out.substr(4);
}

std::string pngHeader(uint32_t width, uint32_t height) {
    std::string ihdr;
    u32(ihdr, width);
    u32(ihdr, height);
    // The length is given explicitly because the literal holds zero bytes, at which a plain C
    // string would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
}

}  // namespace

FixtureGlyph box(int16_t width, int16_t height, std::u32string characters) {
    FixtureGlyph glyph;
    glyph.xMax = width;
    glyph.yMax = height;
    // Both minimums stay 0, so the rectangle sits on the baseline at the origin. The width doubles
    // as the advance and should not be negative: the cast would turn -1 into 65535.
    glyph.advance = static_cast<uint16_t>(width);
    glyph.characters = std::move(characters);
    return glyph;
}

std::string buildTrueTypeFont(const FixtureFont& font) {
    std::string glyf;
    std::string loca;
    for (const FixtureGlyph& glyph : font.glyphs) {
        u32(loca, static_cast<uint32_t>(glyf.size()));
        glyf += glyphData(glyph, font);
    }
    // One entry more than there are glyphs: the last glyph's length is the difference between this
    // end and its own start.
    u32(loca, static_cast<uint32_t>(glyf.size()));

    std::map<std::string, std::string> tables = {
        {"cmap", cmapTable(font)}, {"glyf", glyf}, {"head", headTable(font)}, {"hhea", hheaTable(font)},
        {"hmtx", hmtxTable(font)}, {"loca", loca}, {"maxp", maxpTable(font)},
    };
    if (font.strikePpem > 0 && font.strikeTables == FixtureFont::StrikeTables::Sbix) {
        tables["sbix"] = sbixTable(font);
    } else if (font.strikePpem > 0) {
        std::tie(tables["CBLC"], tables["CBDT"]) = colourBitmapTables(font);
    }
    // Tags of an "A" and three letters or digits sort before every table above.
    static const char kTagLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < font.emptyTables; ++i) {
        std::string tag = "A";
        // The tag's letters are the digits of i in base 62, lowest first: 0 gives A000, 1 gives
        // A100 and 62 gives A010. Tags stay distinct below 62 * 62 * 62 = 238328.
        for (int n = i, place = 0; place < 3; ++place, n /= 62) tag += kTagLetters[n % 62];
        // Looking up a new key inserts it with an empty string, which is the whole table.
        tables[tag];
    }

    std::string out;
    u32(out, 0x00010000);
    const auto count = static_cast<uint16_t>(tables.size());
    // The largest power of two not above the count, and its exponent, for the directory's binary
    // search fields. Seven tables give 4 and 2, and so the fields 64, 2 and 48.
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= count) power *= 2, ++log2;
    u16(out, count);
    u16(out, power * 16);
    u16(out, log2);
    u16(out, count * 16 - power * 16);
    // Table data starts after the 12-byte header and 16 bytes a record: at 124 for seven tables.
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(count);
    std::string data;
    for (const auto& [tag, table] : tables) {  // a map keeps the tags sorted
        out += tag;
        u32(out, 0);
        u32(out, offset + static_cast<uint32_t>(data.size()));
        // The length is the table's own, without the padding added below; the padding only keeps
        // the next table on a 4-byte boundary.
        u32(out, static_cast<uint32_t>(table.size()));
        data += table;
        data.resize(wordAligned(data.size()), '\0');
    }
    return out + data;
}

// Expects a single font with its table count at byte 4. An offset past the end throws, while a
// length past the end is cut to the bytes there are.
std::vector<SfntTable> sfntTables(const std::string& sfnt) {
    std::vector<SfntTable> tables;
    for (uint32_t i = 0, count = readBigEndian(sfnt, 4, 2); i < count; ++i) {
        const size_t record = 12 + 16 * size_t{i};  // tag, checksum, offset, length
        tables.push_back({sfnt.substr(record, 4),
                          sfnt.substr(readBigEndian(sfnt, record + 8, 4), readBigEndian(sfnt, record + 12, 4))});
    }
    return tables;
}

std::string solidPng(uint32_t width, uint32_t height, uint32_t rgba) {
    // One stored (uncompressed) deflate block a row, each row its filter byte
    // (none) and its pixels.
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (uint32_t x = 0; x < width; ++x) u32(raw, rgba);
    }
    std::string zlib = "\x78\x01";
    // A stored block's length has 16 bits, so a row may take at most 65535 bytes, which limits the
    // width to 16383 pixels.
    const size_t row = 1 + 4 * size_t{width};
    for (size_t at = 0; at < raw.size(); at += row) {
        const bool last = at + row >= raw.size();
        // Only the last block carries the final bit. A stored block's header can fill a whole byte
        // because its length starts on a byte boundary.
        zlib.push_back(last ? '\x01' : '\x00');
        const auto length = static_cast<uint16_t>(row);
        // Unlike the PNG fields around it, the length is little-endian and followed by its
        // complement: a row 2 pixels wide has 9 bytes, written 09 00 F6 FF.
        zlib.push_back(static_cast<char>(length & 0xFF));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xFF));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
        zlib += raw.substr(at, row);
    }
    uint32_t a = 1, b = 0;  // Adler-32 of the raw rows
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // The checksum covers the rows before packing and, unlike the block lengths, is big-endian.
    u32(zlib, b << 16 | a);
    return pngHeader(width, height) + pngChunk("IDAT", zlib) + pngChunk("IEND", "");
}

std::string pngClaiming(uint32_t width, uint32_t height) {
    // The data is a zlib header and one final stored block of length 0, so it inflates to no
    // pixels at all, whatever size the header claims.
    return pngHeader(width, height) + pngChunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff", 7)) +
           pngChunk("IEND", "");
}

std::string withPngChunks(const std::string& png, const std::string& type, const std::string& data, int count) {
    const std::string chunk = pngChunk(type, data);
    // The header chunk is always 25 bytes: length, type, 13 bytes of data and checksum. The new
    // chunks thus come before any image data.
    std::string out = png.substr(0, 8 + 25);  // the signature and the header chunk
    for (int i = 0; i < count; ++i) out += chunk;
    return out + png.substr(8 + 25);
}

std::string deflated(size_t size) {
    // One piece of at most 1 MiB is fed again and again, so memory does not grow with the plain
    // size: 2.5 MiB goes in as 1, 1 and 0.5. The stream inflates to the letter 'a' throughout.
    const std::string piece(std::min<size_t>(size, 1 << 20), 'a');
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string out;
    std::string buffer(1 << 16, '\0');
    size_t left = size;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && left > 0) {
            const size_t count = std::min(left, piece.size());
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            stream.avail_in = static_cast<uInt>(count);
            left -= count;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        // Once the last piece is handed over, left stays 0 and each further call passes Z_FINISH,
        // as zlib requires until it reports the stream's end. A size of 0 finishes from the first
        // call.
        result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    return out;
}

std::string deflateStream(const std::string& plain, DeflateWrapper wrapper) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    const int windowBits = wrapper == DeflateWrapper::Gzip ? 15 + 16 : 15;
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the stream is set up, since it depends on the settings and
    // wrapper. With that much room a single Z_FINISH call completes the stream, and the surplus is
    // cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string woffFont(const std::string& sfnt, uint32_t paddingBytes) {
    struct Table {
        std::string tag;
        uint32_t length;
        std::string stored;  // deflated, or as it is when that is no smaller
    };
    std::vector<Table> tables;
    const auto add = [&tables](std::string tag, uint32_t length, std::string compressed, std::string plain) {
        // A stored size equal to the original length tells a WOFF reader that the table is not
        // compressed, so deflated bytes may be kept only when they are strictly fewer.
        tables.push_back({std::move(tag), length, compressed.size() < length ? compressed : plain});
    };
    for (const SfntTable& table : sfntTables(sfnt)) {
        add(table.tag, static_cast<uint32_t>(table.bytes.size()), deflateStream(table.bytes), table.bytes);
    }
    if (paddingBytes > 0) add("zzzz", paddingBytes, deflated(paddingBytes), "");  // sorts last
    // The size of the font once unpacked: header, directory and each table's original length
    // rounded up, not the stored lengths.
    uint64_t sfntSize = 12 + 16 * tables.size();
    for (const Table& table : tables) sfntSize += wordAligned(table.length);
    std::string directory;
    std::string data;
    // The header takes 44 bytes and each directory entry 20, so with two tables the data starts at
    // 84. Offsets count from the start of the file.
    const uint64_t dataStart = 44 + 20 * tables.size();
    for (const Table& table : tables) {
        directory += table.tag;
        u32(directory, static_cast<uint32_t>(dataStart + data.size()));
        u32(directory, static_cast<uint32_t>(table.stored.size()));
        u32(directory, table.length);
        u32(directory, 0);  // checksum
        data += table.stored;
        data.resize(wordAligned(data.size()), '\0');
    }
    // After the signature comes the wrapped font's own version tag, copied from its first 4 bytes.
    std::string out = "wOFF" + sfnt.substr(0, 4);
    u32(out, static_cast<uint32_t>(dataStart + data.size()));
    u16(out, static_cast<uint16_t>(tables.size()));
    u16(out, 0);
    u32(out, static_cast<uint32_t>(sfntSize));
    u16(out, 1);  // version 1.0
    u16(out, 0);
    for (int i = 0; i < 5; ++i) u32(out, 0);  // no metadata, no private data
    return out + directory + data;
}

}  // namespace text_test
