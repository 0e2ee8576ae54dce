// Texture2D::convertDataToFormat: conversions between the uncompressed
// formats, one pass per pixel in integer arithmetic.

#include <cstdlib>
#include <cstring>

#include "renderer/texture/Texture2D.h"

namespace stage2d {

namespace {

// One pixel with channels from 0 to 255, widened to int so that the weighted sum in luminance, at
// most 255500, fits.
struct Source {
    int r, g, b, a;
};

// 0 marks a format this code does not convert. convertDataToFormat divides by the source's size,
// so convertedFormat has to turn such formats away first.
int bytesPerPixel(PixelFormat f) {
    switch (f) {
        case PixelFormat::I8:
        case PixelFormat::A8:
            return 1;
        case PixelFormat::AI88:
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1:
            return 2;
        case PixelFormat::RGB888:
            return 3;
        case PixelFormat::RGBA8888:
            return 4;
        default:
            return 0;
    }
}

// Judges the target and a few pairs only; which sources can be read is decided in convertedFormat.
// I8 to A8 is refused, so such data stays I8.
bool supported(PixelFormat from, PixelFormat to) {
    switch (to) {
        case PixelFormat::RGBA8888:
        case PixelFormat::RGB888:
            return from != to;
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1:
        case PixelFormat::AI88:
            return from != to;
        case PixelFormat::A8:
        case PixelFormat::I8:
            return from != PixelFormat::I8;
        default:
            return false;
    }
}

Source read(const unsigned char* p, PixelFormat from) {
    switch (from) {
        case PixelFormat::I8:
            return {p[0], p[0], p[0], 255};
        case PixelFormat::AI88:
            return {p[0], p[0], p[0], p[1]};
        case PixelFormat::RGB888:
            return {p[0], p[1], p[2], 255};
        // Reads four bytes, which fits because RGBA8888 is the only other source convertedFormat
        // lets through.
        default:
            return {p[0], p[1], p[2], p[3]};
    }
}

// The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) / 1000 =
// 76, and white stays 255.
int luminance(const Source& s) { return (s.r * 299 + s.g * 587 + s.b * 114 + 500) / 1000; }

void write16(unsigned char* out, unsigned v) {
    const uint16_t value = uint16_t(v);
    std::memcpy(out, &value, 2);  // native order, as GL reads 16-bit packed types
}

void write(unsigned char* out, const Source& s, PixelFormat from, PixelFormat to) {
    switch (to) {
        case PixelFormat::RGBA8888:
            out[0] = uint8_t(s.r), out[1] = uint8_t(s.g), out[2] = uint8_t(s.b), out[3] = uint8_t(s.a);
            break;
        case PixelFormat::RGB888:
            out[0] = uint8_t(s.r), out[1] = uint8_t(s.g), out[2] = uint8_t(s.b);
            break;
        case PixelFormat::AI88:
            // Grey sources have r, g and b equal, so the value is copied without the weighting.
            out[0] = uint8_t(from == PixelFormat::I8 || from == PixelFormat::AI88 ? s.r : luminance(s));
            out[1] = uint8_t(s.a);
            break;
        case PixelFormat::I8:
            out[0] = uint8_t(from == PixelFormat::AI88 ? s.r : luminance(s));
            break;
        // From RGB888, which has no alpha, A8 takes the luminance.
        case PixelFormat::A8:
            out[0] = uint8_t(from == PixelFormat::RGB888 ? luminance(s) : s.a);
            break;
        case PixelFormat::RGB565:
            // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 31 << 11 | 32 << 5 | 0 =
            // 0xFC00.
            write16(out, (s.r >> 3) << 11 | (s.g >> 2) << 5 | (s.b >> 3));
            break;
        case PixelFormat::RGBA4444:
            write16(out, (s.r >> 4) << 12 | (s.g >> 4) << 8 | (s.b >> 4) << 4 | (s.a >> 4));
            break;
        case PixelFormat::RGB5A1:
            // Alpha shrinks to its top bit: 128 and above become 1, 127 and below become 0.
            write16(out, (s.r >> 3) << 11 | (s.g >> 3) << 6 | (s.b >> 3) << 1 | (s.a >> 7));
            break;
        default:
            break;
    }
}

}  // namespace

// Answers with the source format whenever no conversion will take place, so comparing the result
// with `from` tells which case applies.
PixelFormat Texture2D::convertedFormat(PixelFormat from, PixelFormat to) {
    const bool convertible = from == PixelFormat::I8 || from == PixelFormat::AI88 || from == PixelFormat::RGB888 ||
                             from == PixelFormat::RGBA8888;
    return to == from || to == PixelFormat::AUTO || !convertible || !supported(from, to) ? from : to;
}

PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat from, PixelFormat to,
                                           unsigned char** outData, ssize_t* outDataLen) {
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    // The outputs already point at the input here. Callers therefore free the result only if it
    // differs from the data they passed in, also after a failed allocation.
    if (convertedFormat(from, to) == from || dataLen < 0) return from;

    const int inSize = bytesPerPixel(from), outSize = bytesPerPixel(to);
    // An incomplete last pixel is dropped: 10 bytes of RGB888 make 3 pixels.
    const size_t pixels = size_t(dataLen) / size_t(inSize);
    // The extra byte keeps the size above zero, since malloc(0) may return null and would look
    // like a failure.
    auto* out = static_cast<unsigned char*>(std::malloc(pixels * size_t(outSize) + 1));
    if (!out) return from;
    for (size_t i = 0; i < pixels; ++i) {
        write(out + i * outSize, read(data + i * inSize, from), from, to);
    }
    *outData = out;
    *outDataLen = ssize_t(pixels * size_t(outSize));
    return to;
}

}  // namespace stage2d
