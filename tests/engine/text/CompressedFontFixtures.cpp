#include "engine/text/CompressedFontFixtures.h"

#include "engine/text/TrueTypeFixture.h"

#include <brotli/encode.h>
#include <bzlib.h>

#include <algorithm>
#include <vector>

namespace text_test {

namespace {

void le32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift);
}

void le16(std::string& out, uint32_t value) {
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
}

// One glyph's metrics: left and right bearings, width, ascent, descent, attributes.
void metrics(std::string& out, int left, int right, int width, int ascent, int descent) {
    for (int value : {left, right, width, ascent, descent, 0}) le16(out, static_cast<uint32_t>(value));
}

constexpr int kLetters = 26;
constexpr int kBoxWidth = 5;
constexpr int kBoxHeight = 7;

}  // namespace

std::string pcfFont(uint64_t gapBytes) {
    // Every table in the default format: little-endian words, bits of a row
    // from the least significant, rows padded to one byte.
    std::string properties;
    le32(properties, 0);
    const struct {
        const char* name;
        bool isString;
        int value;
        const char* text;
    } props[] = {{"PIXEL_SIZE", false, 8, nullptr},
                 {"FONT_ASCENT", false, 7, nullptr},
                 {"FONT_DESCENT", false, 1, nullptr},
                 {"CHARSET_REGISTRY", true, 0, "ISO10646"},
                 {"CHARSET_ENCODING", true, 0, "1"}};
    std::string strings;
    std::string records;
    for (const auto& prop : props) {
        le32(records, static_cast<uint32_t>(strings.size()));
        strings += prop.name;
        strings += '\0';
        records += static_cast<char>(prop.isString ? 1 : 0);
        if (prop.isString) {
            le32(records, static_cast<uint32_t>(strings.size()));
            strings += prop.text;
            strings += '\0';
        } else {
            le32(records, static_cast<uint32_t>(prop.value));
        }
    }
    const auto count = static_cast<uint32_t>(std::size(props));
    le32(properties, count);
    properties += records;
    if (count % 4 != 0) properties.append(4 - count % 4, '\0');
    le32(properties, static_cast<uint32_t>(strings.size()));
    properties += strings;

    std::string accelerators;
    le32(accelerators, 0);
    accelerators += std::string("\0\1\0\1\1\0\0\0", 8);     // overlap, constant metrics, ..., direction, padding
    le32(accelerators, 7);                                  // ascent
    le32(accelerators, 1);                                  // descent
    le32(accelerators, 0);                                  // overlap
    metrics(accelerators, 0, kBoxWidth, 6, kBoxHeight, 0);  // smallest bounds
    metrics(accelerators, 0, kBoxWidth, 6, kBoxHeight, 0);  // largest bounds

    std::string metricTable;
    le32(metricTable, 0);
    le32(metricTable, kLetters);
    for (int i = 0; i < kLetters; ++i) metrics(metricTable, 0, kBoxWidth, 6, kBoxHeight, 0);

    // A box with a hole at its centre, one byte a row.
    std::string glyph;
    for (int row = 0; row < kBoxHeight; ++row) glyph += static_cast<char>(row == 3 ? 0x1B : 0x1F);
    std::string bitmaps;
    le32(bitmaps, 0);
    le32(bitmaps, kLetters);
    for (int i = 0; i < kLetters; ++i) le32(bitmaps, static_cast<uint32_t>(i * glyph.size()));
    const auto dataSize = static_cast<uint32_t>(kLetters * glyph.size());
    for (int pad = 0; pad < 4; ++pad) le32(bitmaps, dataSize);  // for each row padding; rows of one byte pad alike
    for (int i = 0; i < kLetters; ++i) bitmaps += glyph;

    std::string encodings;
    le32(encodings, 0);
    le16(encodings, 'A');
    le16(encodings, 'Z');
    le16(encodings, 0);
    le16(encodings, 0);
    le16(encodings, 0);  // default character
    for (int i = 0; i < kLetters; ++i) le16(encodings, static_cast<uint32_t>(i));

    // Type bits: properties 1, accelerators 2, metrics 4, bitmaps 8, encodings
    // 32; in the order FreeType reads them, which only seeks forwards as it
    // opens the font (a glyph's bitmap is read later, seeking back).
    const std::vector<std::pair<uint32_t, const std::string*>> tables = {
        {1, &properties}, {2, &accelerators}, {4, &metricTable}, {8, &bitmaps}, {32, &encodings}};
    uint64_t offset = 8 + 16 * tables.size();
    std::string toc = "\1fcp";
    le32(toc, static_cast<uint32_t>(tables.size()));
    std::string body;
    for (const auto& [type, table] : tables) {
        if (type == 8) {
            body.append(static_cast<size_t>(gapBytes), '\0');
            offset += gapBytes;
        }
        le32(toc, type);
        le32(toc, 0);
        le32(toc, static_cast<uint32_t>(table->size()));
        le32(toc, static_cast<uint32_t>(offset));
        body += *table;
        body.append(static_cast<size_t>(wordAligned(table->size()) - table->size()), '\0');
        offset += wordAligned(table->size());
    }
    return toc + body;
}

std::string gzipStream(const std::string& plain) { return deflateStream(plain, DeflateWrapper::Gzip); }

std::string lzwStream(const std::string& plain) {
    // The header's third byte: codes of at most 9 bits and no block mode, so
    // every code stays 9 bits wide and needs no dictionary entry of its own.
    std::string out = "\x1F\x9D\x09";
    uint32_t bits = 0;
    int held = 0;
    for (const char c : plain) {
        bits |= uint32_t{static_cast<unsigned char>(c)} << held;
        held += 9;
        while (held >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    }
    if (held > 0) out += static_cast<char>(bits & 0xFF);
    return out;
}

std::string bzip2Stream(const std::string& plain) {
    auto length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string out(length, '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(plain.data()),
                             static_cast<unsigned int>(plain.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

std::string woff2Font(const std::string& sfnt, uint32_t paddingBytes) {
    std::vector<SfntTable> tables = sfntTables(sfnt);
    if (paddingBytes > 0) {
        // Bytes brotli cannot shrink: FreeType refuses a stream that inflates
        // far beyond its size.
        std::string padding(paddingBytes, '\0');
        uint32_t state = 12345;
        for (char& c : padding) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        tables.push_back({"zzzz", std::move(padding)});
    }
    // The location table follows the glyph table, as the format asks.
    const auto glyf = std::find_if(tables.begin(), tables.end(), [](const SfntTable& t) { return t.tag == "glyf"; });
    const auto loca = std::find_if(tables.begin(), tables.end(), [](const SfntTable& t) { return t.tag == "loca"; });
    if (glyf != tables.end() && loca != tables.end()) {
        const SfntTable moved = *loca;
        tables.erase(loca);
        tables.insert(
            std::find_if(tables.begin(), tables.end(), [](const SfntTable& t) { return t.tag == "glyf"; }) + 1, moved);
    }
    std::string directory;
    std::string data;
    uint64_t sfntSize = 12 + 16 * tables.size();
    for (const SfntTable& table : tables) {
        // Any tag written out (63), and for glyf and loca the transform
        // version that leaves them as they are (3); 0 does for the others.
        const bool glyphTables = table.tag == "glyf" || table.tag == "loca";
        directory += static_cast<char>(63 | (glyphTables ? 3 << 6 : 0));
        directory += table.tag;
        // The length as a base-128 number, high digits first.
        std::string digits;
        uint32_t length = static_cast<uint32_t>(table.bytes.size());
        do {
            digits.insert(digits.begin(), static_cast<char>((length & 0x7F) | (digits.empty() ? 0 : 0x80)));
            length >>= 7;
        } while (length != 0);
        directory += digits;
        data += table.bytes;
        sfntSize += wordAligned(table.bytes.size());
    }
    size_t compressedSize = BrotliEncoderMaxCompressedSize(data.size());
    std::string compressed(compressedSize, '\0');
    BrotliEncoderCompress(4, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_FONT, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &compressedSize,
                          reinterpret_cast<uint8_t*>(compressed.data()));
    compressed.resize(compressedSize);
    const size_t headerSize = 48;
    const size_t dataEnd = wordAligned(headerSize + directory.size() + compressed.size());
    // FreeType takes a file no longer than its header and 20 bytes a table
    // for a broken one, which a small font in this format can be: a block of
    // private data after the tables makes it longer.
    const size_t privateBytes = 20 * tables.size();
    const size_t total = dataEnd + privateBytes;
    std::string out = "wOF2" + sfnt.substr(0, 4);  // the plain font's version
    u32(out, static_cast<uint32_t>(total));
    u16(out, static_cast<uint32_t>(tables.size()));
    u16(out, 0);
    u32(out, static_cast<uint32_t>(sfntSize));
    u32(out, static_cast<uint32_t>(compressed.size()));
    u16(out, 1);  // version
    u16(out, 0);
    for (int i = 0; i < 3; ++i) u32(out, 0);  // no metadata
    u32(out, static_cast<uint32_t>(dataEnd));
    u32(out, static_cast<uint32_t>(privateBytes));
    out += directory;
    out += compressed;
    out.resize(total, '\0');
    return out;
}

}  // namespace text_test
