#include "renderer/image/BlockTextureDecoder.h"

#include <cstring>

namespace stage2d {

namespace {

// Colours are held as four bytes in memory order r, g, b, a inside one
// little-endian word, so a palette entry is stored with one 32-bit copy.
constexpr uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
constexpr uint32_t channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32; }

uint32_t expand565(uint16_t c, uint32_t alpha) {
    return pack((c >> 11) << 3, ((c >> 5) & 0x3F) << 2 | ((c >> 9) & 3), (c & 0x1F) << 3, alpha);
}

// Each of the three colour bytes mixed as ((2 x a + b) x 21) >> 6: one third of
// the way from a to b, as the formats' decoders have always rounded it.
// Red and blue share one word; no field can carry into the other.
uint32_t mixThird(uint32_t a, uint32_t b, uint32_t alpha) {
    uint32_t rb = ((((a & 0x00FF00FF) * 2 + (b & 0x00FF00FF)) * 21) >> 6) & 0x00FF00FF;
    uint32_t g = ((((a & 0x0000FF00) >> 8) * 2 + ((b & 0x0000FF00) >> 8)) * 21) >> 6;
    return rb | (g & 0xFF) << 8 | alpha << 24;
}

uint32_t mixHalf(uint32_t a, uint32_t b, uint32_t alpha) {
    return pack((channel(a, 0) + channel(b, 0)) >> 1, (channel(a, 1) + channel(b, 1)) >> 1,
                (channel(a, 2) + channel(b, 2)) >> 1, alpha);
}

// Alpha of the 16 pixels of a block, row by row.
void blockAlpha(const uint8_t* alphaPart, BlockAlphaMode mode, uint32_t alpha[16]) {
    if (mode == BlockAlphaMode::None) {
        for (int i = 0; i < 16; ++i) alpha[i] = 0;
        return;
    }
    uint64_t bits = read64(alphaPart);
    if (mode == BlockAlphaMode::Explicit) {
        for (int i = 0; i < 16; ++i) alpha[i] = uint32_t((bits >> (4 * i)) & 0xF) * 17;
        return;
    }
    uint32_t a0 = alphaPart[0], a1 = alphaPart[1];
    uint32_t values[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k) values[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k) values[1 + k] = ((5 - k) * a0 + k * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    for (int i = 0; i < 16; ++i) alpha[i] = values[(bits >> (16 + 3 * i)) & 7];
}

// Palette of an S3TC colour part.
void s3tcPalette(const uint8_t* colourPart, BlockAlphaMode mode, uint32_t palette[4]) {
    uint16_t c0 = read16(colourPart), c1 = read16(colourPart + 2);
    uint32_t baseAlpha = mode == BlockAlphaMode::None ? 255 : 0;
    palette[0] = expand565(c0, baseAlpha);
    palette[1] = expand565(c1, baseAlpha);
    if (c0 > c1 || mode != BlockAlphaMode::None) {
        palette[2] = mixThird(palette[0], palette[1], baseAlpha);
        palette[3] = mixThird(palette[1], palette[0], baseAlpha);
    } else {
        palette[2] = mixHalf(palette[0], palette[1], baseAlpha);
        palette[3] = 0;
    }
}

// Palette of an ATC colour part: c0 is 5:5:5 with a mode bit on top, c1 5:6:5.
void atcPalette(const uint8_t* colourPart, BlockAlphaMode mode, uint32_t palette[4]) {
    uint16_t c0 = read16(colourPart), c1 = read16(colourPart + 2);
    uint32_t baseAlpha = mode == BlockAlphaMode::None ? 255 : 0;
    uint32_t colour0 =
        pack((c0 & 0x1F) << 3, ((c0 >> 4) & 0x3F) << 2 | ((c0 >> 8) & 3), ((c0 >> 10) & 0x1F) << 3, baseAlpha);
    uint32_t colour1 = pack((c1 & 0x1F) << 3, ((c1 >> 5) & 0x3F) << 2 | ((c1 >> 9) & 3), (c1 >> 11) << 3, baseAlpha);
    if (c0 & 0x8000) {
        // c0 - c1 / 4 on the packed fields, as the format's decoder computes it.
        uint32_t rb = ((colour0 & 0x00FF00FF) - ((colour1 & 0x00FF00FF) >> 2)) & 0x00FF00FF;
        uint32_t g = ((colour0 & 0x0000FF00) - ((colour1 & 0x0000FF00) >> 2)) & 0x0000FF00;
        palette[0] = 0;
        palette[1] = rb | g | baseAlpha << 24;
        palette[2] = colour0;
        palette[3] = colour1;
    } else {
        palette[0] = colour0;
        palette[1] = mixThird(colour0, colour1, baseAlpha);
        palette[2] = mixThird(colour1, colour0, baseAlpha);
        palette[3] = colour1;
    }
}

using PaletteFunction = void (*)(const uint8_t*, BlockAlphaMode, uint32_t*);

void decodeLevel(const uint8_t* data, uint8_t* out, uint32_t width, uint32_t height, BlockAlphaMode mode,
                 PaletteFunction makePalette) {
    const size_t blockSize = blockSizeFor(mode);
    const size_t blocksPerInputRow = (size_t(width) + 3) / 4;
    for (uint32_t by = 0; by < height / 4; ++by) {
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
            const uint8_t* block = data + (size_t(by) * blocksPerInputRow + bx) * blockSize;
            const uint8_t* colourPart = blockSize == 16 ? block + 8 : block;
            uint32_t palette[4];
            uint32_t alpha[16];
            makePalette(colourPart, mode, palette);
            blockAlpha(block, mode, alpha);
            uint32_t indices = read32(colourPart + 4);
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t pixel = palette[(indices >> (2 * i)) & 3];
                pixel += alpha[i] << 24;
                uint8_t* target = out + ((size_t(by) * 4 + i / 4) * width + bx * 4 + i % 4) * 4;
                target[0] = uint8_t(pixel);
                target[1] = uint8_t(pixel >> 8);
                target[2] = uint8_t(pixel >> 16);
                target[3] = uint8_t(pixel >> 24);
            }
        }
    }
}

}  // namespace

uint64_t blockLevelSize(uint32_t width, uint32_t height, size_t blockSize) {
    return ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4) * blockSize;
}

void decodeS3tcLevel(const uint8_t* data, uint8_t* out, uint32_t width, uint32_t height, BlockAlphaMode mode) {
    decodeLevel(data, out, width, height, mode, s3tcPalette);
}

void decodeAtcLevel(const uint8_t* data, uint8_t* out, uint32_t width, uint32_t height, BlockAlphaMode mode) {
    decodeLevel(data, out, width, height, mode, atcPalette);
}

}  // namespace stage2d
