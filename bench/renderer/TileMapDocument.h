#pragma once
// Tile maps written by the benchmarks themselves: one orthogonal layer of
// W x H cells of 32-pixel tiles from an 8 x 8 tile set (a 256 x 256 picture),
// cell (x, y) holding GID (x * 7 + y * 13) % 64 + 1, packed as base64 of
// zlib-compressed little-endian words. The peer engines fill their maps from
// the same formula.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/base/Base64.h"

namespace stage2d::bench {

inline uint32_t tileGid(int x, int y) { return static_cast<uint32_t>((x * 7 + y * 13) % 64 + 1); }

inline std::string packedCells(int width, int height) {
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t gid = tileGid(x, y);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(gid >> shift));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
    char* encoded = nullptr;
    base64Encode(packed.data(), static_cast<unsigned int>(packedSize), &encoded);
    std::string text = encoded != nullptr ? encoded : "";
    std::free(encoded);
    return text;
}

// The map document; its tile set's picture is "tiles.png" beside it.
inline std::string tileMapDocument(int width, int height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.2\" orientation=\"orthogonal\" width=\"" +
           w + "\" height=\"" + h +
           "\" tilewidth=\"32\" tileheight=\"32\">\n"
           " <tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"32\" tileheight=\"32\">\n"
           "  <image source=\"tiles.png\" width=\"256\" height=\"256\"/>\n"
           " </tileset>\n"
           " <layer name=\"ground\" width=\"" +
           w + "\" height=\"" + h + "\">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " +
           packedCells(width, height) + "\n  </data>\n </layer>\n</map>\n";
}

// The tile set picture's pixels (RGBA): tile k (row-major) is a square of
// colour from k with a darker one-pixel border.
inline std::vector<unsigned char> tileSetPixels() {
    std::vector<unsigned char> rgba;
    rgba.reserve(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int k = (y / 32) * 8 + x / 32;
            const bool border = x % 32 == 0 || y % 32 == 0;
            const auto shade = static_cast<unsigned char>(border ? 2 : 1);
            rgba.insert(rgba.end(), {static_cast<unsigned char>((k * 37 % 256) / shade),
                                     static_cast<unsigned char>((k * 91 % 256) / shade),
                                     static_cast<unsigned char>((k * 53 % 256) / shade), 255});
        }
    }
    return rgba;
}

}  // namespace stage2d::bench
