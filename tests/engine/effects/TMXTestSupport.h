#pragma once
// Shared by the tile-map suites: maps written by the tests themselves, their
// cells packed as the map format packs them (little-endian words, base64,
// optionally zlib or gzip).

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/base/Base64.h"

namespace stage2d::test {

enum class TMXPacking { Plain, Zlib, Gzip };

inline std::string packTMXCells(const std::vector<uint32_t>& cells, TMXPacking packing) {
    std::vector<unsigned char> bytes;
    for (uint32_t cell : cells) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(cell >> shift));
    }
    if (packing != TMXPacking::Plain) {
        z_stream stream{};
        // 15 window bits give a zlib header, 15 + 16 a gzip one.
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, packing == TMXPacking::Gzip ? 31 : 15, 8,
                     Z_DEFAULT_STRATEGY);
        std::vector<unsigned char> packed(deflateBound(&stream, bytes.size()) + 32);
        stream.next_in = bytes.data();
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        bytes = packed;
    }
    char* encoded = nullptr;
    base64Encode(bytes.data(), static_cast<unsigned int>(bytes.size()), &encoded);
    std::string text = encoded != nullptr ? encoded : "";
    std::free(encoded);
    return text;
}

// A "data" element holding the cells base64-packed.
inline std::string base64Data(const std::vector<uint32_t>& cells, TMXPacking packing = TMXPacking::Plain) {
    const char* compression = packing == TMXPacking::Zlib   ? " compression=\"zlib\""
                              : packing == TMXPacking::Gzip ? " compression=\"gzip\""
                                                            : "";
    return std::string("<data encoding=\"base64\"") + compression + ">\n   " + packTMXCells(cells, packing) +
           "\n  </data>";
}

// A map document around `body`, of `width` x `height` cells of `tile` pixels.
inline std::string tmxMap(const std::string& body, int width = 3, int height = 2, int tileWidth = 32,
                          int tileHeight = 32, const std::string& extraAttributes = "orientation=\"orthogonal\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.2\" " + extraAttributes + " width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" tilewidth=\"" +
           std::to_string(tileWidth) + "\" tileheight=\"" + std::to_string(tileHeight) + "\">\n" + body + "\n</map>\n";
}

}  // namespace stage2d::test
