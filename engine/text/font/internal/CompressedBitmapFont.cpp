#include "text/font/internal/CompressedBitmapFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BZIP2_H
#include FT_GZIP_H
#include FT_LZW_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/formats/FormatLimits.h"

namespace stage2d {

namespace {

using StreamOpener = FT_Error (*)(FT_Stream, FT_Stream);

// The first bytes of a PCF font: its version word, little-endian.
constexpr unsigned char kPcfSignature[] = {1, 'f', 'c', 'p'};

bool beginsWith(const Data& bytes, const char* magic, std::size_t length) {
    return static_cast<std::size_t>(std::max<ssize_t>(bytes.getSize(), 0)) >= length &&
           std::memcmp(bytes.getBytes(), magic, length) == 0;
}

// The stream kinds FreeType's bitmap font driver tries, by their first bytes.
StreamOpener openerOf(const Data& bytes) {
    if (beginsWith(bytes, "\x1F\x8B", 2)) return FT_Stream_OpenGzip;
    if (beginsWith(bytes, "\x1F\x9D", 2)) return FT_Stream_OpenLZW;
    if (beginsWith(bytes, "BZh", 3)) return FT_Stream_OpenBzip2;
    return nullptr;
}

// The inflating streams allocate their state through their source's memory.
void* allocate(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void release(FT_Memory, void* block) { std::free(block); }
void* reallocate(FT_Memory, long, long size, void* block) {
    return std::realloc(block, static_cast<std::size_t>(size));
}

Data refused(const std::string& name, const char* why) {
    log("FontFreeType: the compressed font %s is refused: %s", name.c_str(), why);
    return Data();
}

}  // namespace

bool isCompressedFont(const Data& bytes) { return openerOf(bytes) != nullptr; }

Data inflateCompressedFont(const Data& compressed, const std::string& name) {
    const StreamOpener open = openerOf(compressed);
    if (open == nullptr) return refused(name, "it is no gzip, compress or bzip2 stream");
    FT_MemoryRec_ memory{nullptr, allocate, release, reallocate};
    FT_StreamRec source{};
    // A stream without a read function is the bytes at `base`.
    source.base = const_cast<unsigned char*>(compressed.getBytes());
    source.size = static_cast<unsigned long>(compressed.getSize());
    source.memory = &memory;
    FT_StreamRec stream{};
    if (open(&stream, &source) != 0) return refused(name, "its stream cannot be opened");

    // Read front to back only, each read going on where the last one ended,
    // into a buffer that the font's Data then owns.
    const uint64_t bound = formats::maxInflatedEntrySize();
    unsigned char* plain = nullptr;
    std::size_t size = 0;
    bool past = false;
    bool starved = false;
    if (stream.read == nullptr) {
        // A small stream FreeType inflated whole as it opened it.
        past = stream.size > bound;
        if (!past && stream.size > 0) {
            plain = static_cast<unsigned char*>(std::malloc(stream.size));
            starved = plain == nullptr;
            if (!starved) std::memcpy(plain, stream.base, stream.size);
            size = starved ? 0 : stream.size;
        }
    } else {
        constexpr std::size_t kSlice = std::size_t{1} << 16;
        std::size_t capacity = 0;
        for (;;) {
            if (size > bound) {
                past = true;
                break;
            }
            if (capacity - size < kSlice) {
                // Never more than the bound and one slice: past that it is refused.
                capacity = std::min<std::size_t>(std::max(capacity * 2, std::size_t{1} << 20), bound + kSlice);
                auto* grown = static_cast<unsigned char*>(std::realloc(plain, capacity));
                starved = grown == nullptr;
                if (starved) break;
                plain = grown;
            }
            const unsigned long read = stream.read(&stream, size, plain + size, kSlice);
            if (read == 0) break;
            size += read;
        }
    }
    if (stream.close != nullptr) stream.close(&stream);
    Data result;
    result.fastSet(plain, static_cast<ssize_t>(size));
    if (past) {
        const std::string what = "FontFreeType: the compressed font " + name;
        formats::inflatedEntrySizeAllowed(uint64_t{size} + 1, what.c_str());
        return Data();
    }
    if (starved) return refused(name, "no memory for the font");
    // A stream cut short reads short without a sign: what it gave must still
    // be a font that FreeType's reader checks as it opens it.
    if (size < sizeof kPcfSignature || std::memcmp(plain, kPcfSignature, sizeof kPcfSignature) != 0) {
        return refused(name, "it holds no PCF bitmap font");
    }
    return result;
}

}  // namespace stage2d
