#include "text/font/internal/GlyphCoverage.h"

#include <cstddef>
#include <cstring>

#include FT_BITMAP_H

namespace stage2d {

namespace {

// Row y counted from the top: with a negative pitch the rows run upwards from
// the end of the buffer.
const unsigned char* rowAt(const FT_Bitmap& bitmap, size_t y) {
    const auto step = static_cast<ptrdiff_t>(bitmap.pitch);
    const auto index = static_cast<ptrdiff_t>(step >= 0 ? y : bitmap.rows - 1 - y);
    return bitmap.buffer + index * (step >= 0 ? step : -step);
}

}  // namespace

bool copyGlyphCoverage(FT_Library library, const FT_Bitmap& bitmap, std::vector<unsigned char>& out) {
    out.clear();
    const size_t width = bitmap.width;
    const size_t rows = bitmap.rows;
    if (width == 0 || rows == 0 || !bitmap.buffer) {
        return true;
    }
    out.resize(width * rows);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256) {
        for (size_t y = 0; y < rows; ++y) {
            std::memcpy(out.data() + y * width, rowAt(bitmap, y), width);
        }
        return true;
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        for (size_t y = 0; y < rows; ++y) {
            const unsigned char* row = rowAt(bitmap, y);
            for (size_t x = 0; x < width; ++x) {
                out[y * width + x] = row[x * 4 + 3];
            }
        }
        return true;
    }
    // Mono, 2- and 4-bit grey (and grey of fewer levels): FreeType unpacks them
    // to a byte a pixel of `num_grays` levels, which are then scaled to 255.
    FT_Bitmap unpacked;
    FT_Bitmap_Init(&unpacked);
    if (FT_Bitmap_Convert(library, &bitmap, &unpacked, 1) != 0 || unpacked.width != width || unpacked.rows != rows ||
        unpacked.num_grays < 2) {
        FT_Bitmap_Done(library, &unpacked);
        out.clear();
        return false;
    }
    const unsigned top = unpacked.num_grays - 1u;
    for (size_t y = 0; y < rows; ++y) {
        const unsigned char* row = rowAt(unpacked, y);
        for (size_t x = 0; x < width; ++x) {
            const unsigned level = row[x] < top ? row[x] : top;
            out[y * width + x] = static_cast<unsigned char>(level * 255u / top);
        }
    }
    FT_Bitmap_Done(library, &unpacked);
    return true;
}

}  // namespace stage2d
