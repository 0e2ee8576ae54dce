#include "engine/renderer/image/ImageFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace image_test {

void putLE16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }

void putLE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

static void putBE16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); }

static void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes pngBytes(uint32_t width, uint32_t height, int colourType, int bitDepth, const Bytes& pixels, const Bytes& palette,
               const Bytes& transparency) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not write the fixture");
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    }
    if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpegBytes(uint32_t width, uint32_t height, int components, const Bytes& pixels, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes tgaBytes(uint8_t type, uint8_t depth, int16_t width, int16_t height, uint8_t descriptor, const Bytes& body) {
    Bytes out(18, 0);
    out[2] = type;
    putLE16(out, 12, uint16_t(width));
    putLE16(out, 14, uint16_t(height));
    out[16] = depth;
    out[17] = descriptor;
    append(out, body);
    return out;
}

Bytes pvrV2Bytes(uint32_t code, uint32_t width, uint32_t height, const Bytes& body, uint32_t dataLength) {
    Bytes out(52, 0);
    putLE32(out, 0, 52);
    putLE32(out, 4, height);
    putLE32(out, 8, width);
    putLE32(out, 16, code);
    putLE32(out, 20, dataLength == UINT32_MAX ? uint32_t(body.size()) : dataLength);
    std::memcpy(out.data() + 44, "PVR!", 4);
    append(out, body);
    return out;
}

Bytes pvrV3Bytes(uint64_t code, uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body, uint32_t flags,
                 const Bytes& metadata) {
    Bytes out(52, 0);
    putLE32(out, 0, 0x03525650);
    putLE32(out, 4, flags);
    putLE32(out, 8, uint32_t(code));
    putLE32(out, 12, uint32_t(code >> 32));
    putLE32(out, 24, height);
    putLE32(out, 28, width);
    putLE32(out, 32, 1);
    putLE32(out, 36, 1);
    putLE32(out, 40, 1);
    putLE32(out, 44, mipmaps);
    putLE32(out, 48, uint32_t(metadata.size()));
    append(out, metadata);
    append(out, body);
    return out;
}

Bytes ddsBytes(const char fourCC[4], uint32_t width, uint32_t height, uint32_t mipmaps, const Bytes& body) {
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLE32(out, 4, 124);
    putLE32(out, 12, height);
    putLE32(out, 16, width);
    putLE32(out, 28, mipmaps);
    std::memcpy(out.data() + 84, fourCC, 4);
    append(out, body);
    return out;
}

Bytes ktxBytes(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
               const Bytes& keyValues) {
    static const unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes out(64, 0);
    std::memcpy(out.data(), identifier, 12);
    putLE32(out, 12, 0x04030201);
    putLE32(out, 28, internalFormat);
    putLE32(out, 36, width);
    putLE32(out, 40, height);
    putLE32(out, 56, uint32_t(levels.size()));
    putLE32(out, 60, uint32_t(keyValues.size()));
    append(out, keyValues);
    for (const Bytes& level : levels) {
        Bytes size(4, 0);
        putLE32(size, 0, uint32_t(level.size()));
        append(out, size);
        append(out, level);
    }
    return out;
}

Bytes pkmBytes(uint32_t width, uint32_t height, const Bytes& blocks) {
    Bytes out(16, 0);
    std::memcpy(out.data(), "PKM 10", 6);
    putBE16(out, 8, uint16_t((width + 3) & ~3u));
    putBE16(out, 10, uint16_t((height + 3) & ~3u));
    putBE16(out, 12, uint16_t(width));
    putBE16(out, 14, uint16_t(height));
    append(out, blocks);
    return out;
}

Bytes gzipBytes(const Bytes& in) { return formats_test::deflateBytes(in, 31); }

Bytes cczBytes(const Bytes& in) {
    Bytes out(16, 0);
    std::memcpy(out.data(), "CCZ!", 4);
    putBE16(out, 4, 0);  // zlib
    putBE16(out, 6, 2);  // version
    for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(in.size() >> (24 - 8 * i));
    append(out, formats_test::deflateBytes(in));
    return out;
}

Bytes gradient(size_t size, unsigned seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 7 + seed * 13 + (i >> 8));
    return out;
}

}  // namespace image_test
