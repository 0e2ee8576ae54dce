#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stage2d {

// Reader of uncompressed (true colour, greyscale) and run-length true colour
// TGA pictures. Image uses it for every buffer whose format it does not
// recognise; the tile-map atlas reads TGA files with it directly.
//
// Pure computation on caller buffers; safe on any thread.

enum TgaStatus : int32_t {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,   // pixel data shorter than the header announces
    TGA_ERROR_INDEXED_COLOR = 3,  // colour-mapped pictures are not read
    TGA_ERROR_MEMORY = 4,         // header under 18 bytes, or no memory
    TGA_ERROR_UNSUPPORTED = 5,    // any other type, a depth that cannot be read, or a size over the budget
};

struct TgaImageInfo {
    int32_t status = TGA_OK;
    uint8_t type = 0;        // 2 true colour, 3 greyscale, 10 run-length true colour
    uint8_t pixelDepth = 0;  // bits per pixel
    int16_t width = 0;
    int16_t height = 0;
    // pixelDepth / 8 bytes per pixel, width x height of them, top row first
    // once loaded; allocated with malloc, owned by the record until adopted.
    unsigned char* imageData = nullptr;
    int32_t flipped = 0;  // rows still stored bottom-up
};

// Null for null bytes; otherwise a record whose status tells the outcome.
// Free it with tgaDestroy.
TgaImageInfo* tgaReadBuffer(const unsigned char* buffer, size_t size);
// Reads the file through the file system layer; null when it gives no data.
TgaImageInfo* tgaReadFile(const std::string& path);
// Frees the pixels and the record; accepts null.
void tgaDestroy(TgaImageInfo* info);
// Turns a loaded colour picture into 8-bit greyscale in place.
void tgaToGreyscale(TgaImageInfo* info);

}  // namespace stage2d
