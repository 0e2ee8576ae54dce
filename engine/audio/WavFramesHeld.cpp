/*
 * Walks the chunks of a RIFF/WAVE file to its first data chunk, then weighs the length that chunk
 * states against the bytes the file really holds. Each header is read at an absolute offset, so no
 * step relies on the stream position left by the one before. Nothing is kept between calls, and
 * the File handle closes the file on every return.
 */
#include "audio/WavFramesHeld.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace stage2d::audio {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

struct ChunkHeader {
    char id[4];
    uint64_t size;
};

std::optional<ChunkHeader> readChunkHeader(std::FILE* file, uint64_t offset) {
    unsigned char bytes[8];
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(bytes, 1, 8, file) != 8) {
        return std::nullopt;
    }
    ChunkHeader header{};
    std::memcpy(header.id, bytes, 4);
    // Held in 64 bits so that offsets computed from it cannot wrap: a stated 0xFFFFFFFF plus 8
    // would overflow 32 bits.
    header.size = littleEndian32(bytes + 4);
    return header;
}

bool isChunkId(const char* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::optional<WavFramesHeld> findWavFramesHeld(const char* path, uint32_t frameBytes) {
    if (path == nullptr || frameBytes == 0) return std::nullopt;
    File file(std::fopen(path, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const long end = std::ftell(file.get());
    // Also catches ftell's -1, so the unsigned length below never comes from a negative value.
    if (end < 12) return std::nullopt;
    const auto fileLength = static_cast<uint64_t>(end);
    unsigned char riff[12];
    if (std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fread(riff, 1, 12, file.get()) != 12 ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // Chunks are padded to an even length.
    for (uint64_t offset = 12; offset + 8 <= fileLength;) {
        const std::optional<ChunkHeader> chunk = readChunkHeader(file.get(), offset);
        if (!chunk) return std::nullopt;
        const uint64_t body = offset + 8;
        if (std::memcmp(chunk->id, "data", 4) != 0) {
            // A 16-byte chunk at offset 12 has its body at 20 and leads to 36; a size of 5 skips 6
            // bytes. The offset grows by at least 8 each time, so the loop ends.
            offset = body + chunk->size + (chunk->size & 1);
            continue;
        }
        WavFramesHeld held;
        held.dataOffset = body;
        const uint64_t statedBytes = chunk->size;
        const uint64_t bytesToEnd = fileLength - body;
        held.statedFrames = (statedBytes < bytesToEnd ? statedBytes : bytesToEnd) / frameBytes;
        held.framesHeld = held.statedFrames;
        if (statedBytes >= bytesToEnd) return held;
        const uint64_t next = body + statedBytes + (statedBytes & 1);
        const std::optional<ChunkHeader> following =
            next + 8 <= fileLength ? readChunkHeader(file.get(), next) : std::nullopt;
        const bool chunkFollows =
            following && isChunkId(following->id) && next + 8 + following->size <= fileLength;
        // With the body at 44, a file of 1044 bytes, 4-byte frames and 400 stated bytes,
        // statedFrames is 100; if no chunk starts at 444, framesHeld becomes 1000 / 4 = 250.
        if (!chunkFollows) held.framesHeld = bytesToEnd / frameBytes;
        return held;
    }
    return std::nullopt;
}

}  // namespace stage2d::audio
