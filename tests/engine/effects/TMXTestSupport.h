#pragma once
// Shared by the tile-map suites: maps written by the tests themselves, their
// cells packed as the map format packs them (little-endian words, base64,
// optionally zlib or gzip).

#include <zlib.h>

#include <algorithm>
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

// A "data" element whose base64 text is a zlib or gzip stream of the cells
// followed by `zeros` zero bytes, made in slices, so a stream of hundreds of
// megabytes costs a few hundred kilobytes and no buffer of its size.
inline std::string base64DataWithZeros(const std::vector<uint32_t>& cells, uint64_t zeros, TMXPacking packing) {
    std::vector<unsigned char> head;
    for (uint32_t cell : cells) {
        for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<unsigned char>(cell >> shift));
    }
    const std::vector<unsigned char> slice(1 << 20, 0);
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, packing == TMXPacking::Gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> packed;
    unsigned char out[1 << 16];
    const auto feed = [&](const unsigned char* data, size_t size, int flush) {
        stream.next_in = const_cast<unsigned char*>(data);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.insert(packed.end(), out, out + (sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head.data(), head.size(), Z_NO_FLUSH);
    for (uint64_t left = zeros; left > 0;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(left, slice.size()));
        feed(slice.data(), size, Z_NO_FLUSH);
        left -= size;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    char* encoded = nullptr;
    base64Encode(packed.data(), static_cast<unsigned int>(packed.size()), &encoded);
    std::string text = encoded != nullptr ? encoded : "";
    std::free(encoded);
    return std::string("<data encoding=\"base64\" compression=\"") + (packing == TMXPacking::Gzip ? "gzip" : "zlib") +
           "\">" + text + "</data>";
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

#include "renderer/image/Image.h"

namespace stage2d::test {

// The colours of the test tile set's tiles, GID 1 to 4 with first GID 1.
inline const unsigned char kTileColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Writes a tile-set picture of four `tile` x `tile` tiles in a row (red,
// green, blue, white) as a PNG at `path`.
inline bool writeTilesetImage(const std::string& path, int tile = 4) {
    const int width = tile * 4;
    std::vector<unsigned char> rgba;
    for (int y = 0; y < tile; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* colour = kTileColours[x / tile];
            for (unsigned char channel : {colour[0], colour[1], colour[2], static_cast<unsigned char>(255)}) {
                rgba.push_back(channel);
            }
        }
    }
    auto* image = new Image();
    const bool ok = image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, tile, 8) &&
                    image->saveToFile(path, false);
    image->release();
    return ok;
}

// A tile-set element for that picture.
inline std::string tilesetElement(int firstGid = 1, int tile = 4, const std::string& image = "tiles.png",
                                  const std::string& name = "tiles") {
    return "<tileset firstgid=\"" + std::to_string(firstGid) + "\" name=\"" + name + "\" tilewidth=\"" +
           std::to_string(tile) + "\" tileheight=\"" + std::to_string(tile) + "\"><image source=\"" + image +
           "\" width=\"" + std::to_string(tile * 4) + "\" height=\"" + std::to_string(tile) + "\"/></tileset>";
}

inline std::string csvLayer(const std::string& name, int width, int height, const std::vector<uint32_t>& cells,
                            const std::string& extra = "") {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(cells[i]);
    }
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\"" + extra + "><data encoding=\"csv\">" + text + "</data></layer>";
}

}  // namespace stage2d::test
