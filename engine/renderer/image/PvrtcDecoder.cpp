/*
 * Decodes a PVRTC level pixel by pixel into RGBA8888. For each output pixel decodePvrtcLevel finds
 * the four blocks whose centres surround it, gets their places in the data from twiddleIndex, and
 * has unpackBlock spread them into one Neighbourhood. interpolate then blends the four A colours
 * and the four B colours separately, and the pixel's modulation value sets how far the result lies
 * from A towards B. The Neighbourhood is kept from pixel to pixel and refilled only when the set
 * of four blocks changes.
 */
#include "renderer/image/PvrtcDecoder.h"

#include <algorithm>

namespace stage2d {

namespace {

// Builds the word from single bytes, lowest first, so the result depends on neither the host's
// byte order nor the pointer's alignment.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Colour {
    int r, g, b, a;
};

// Blocks are stored in Morton order over the square part of the grid; the
// rest of the longer side's coordinate sits above it.
uint32_t twiddleIndex(uint32_t row, uint32_t column, uint32_t xBlocks, uint32_t yBlocks) {
    uint32_t smaller = std::min(xBlocks, yBlocks);
    uint32_t index = 0;
    int k = 0;
    // Row bits go to the even positions, column bits to the odd ones. In a 4 x 4 grid, row 1 and
    // column 2 give 1 + 8 = 9. With 8 columns and 4 rows, row 0 and column 5 give 2 from the low
    // bits and 1 << 4 from the rest, so 18.
    for (; (1u << k) < smaller; ++k) {
        index |= ((row >> k) & 1) << (2 * k);
        index |= ((column >> k) & 1) << (2 * k + 1);
    }
    uint32_t longer = yBlocks < xBlocks ? column : row;
    index |= (longer >> k) << (2 * k);
    return index;
}

// Colours A (bits 1-15) and B (bits 16-31) of a block's colour word, as 5-bit
// red, green, blue and 4-bit alpha. The top bit of each selects opaque 5:5:5
// or translucent 3:4:4:4 (A's blue has one bit less).
Colour colourA(uint32_t word) {
    if (word & 0x8000) {
        // The four stored blue bits stay in place and their top bit is repeated as the lowest:
        // 1000 becomes 10001.
        return {int((word >> 10) & 0x1F), int((word >> 5) & 0x1F), int((word & 0x1E) | ((word >> 4) & 1)), 15};
    }
    int r = int((word >> 8) & 0xF), g = int((word >> 4) & 0xF), b = int((word >> 1) & 0x7);
    // Short channels are widened by repeating their top bits, so full stays full: 15 gives 31, and
    // a 3-bit blue of 7 gives 28 | 3 = 31. Alpha is only doubled and ends at 14.
    return {r << 1 | r >> 3, g << 1 | g >> 3, b << 2 | b >> 1, int((word >> 12) & 0x7) << 1};
}

Colour colourB(uint32_t word) {
    if (word & 0x80000000u) {
        return {int((word >> 26) & 0x1F), int((word >> 21) & 0x1F), int((word >> 16) & 0x1F), 15};
    }
    int r = int((word >> 24) & 0xF), g = int((word >> 20) & 0xF), b = int((word >> 16) & 0xF);
    return {r << 1 | r >> 3, g << 1 | g >> 3, b << 1 | b >> 3, int((word >> 28) & 0x7) << 1};
}

// The 2 x 2 block neighbourhood unpacked: colours of P, Q, R, S (top-left,
// top-right, bottom-left, bottom-right) and an 8 x 16 grid of modulation
// values with the mode bit of the block each cell belongs to.
struct Neighbourhood {
    Colour a[4], b[4];
    int modulation[8][16];
    bool mode[8][16];
};

void unpackBlock(const uint8_t* block, int row0, int column0, bool twoBitMode, Neighbourhood& n, int which) {
    uint32_t modulation = read32(block);
    uint32_t colours = read32(block + 4);
    n.a[which] = colourA(colours & 0xFFFE);
    n.b[which] = colourB(colours);
    bool modeBit = colours & 1;
    const int blockWidth = twoBitMode ? 8 : 4;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < blockWidth; ++x) {
            n.mode[row0 + y][column0 + x] = modeBit;
            n.modulation[row0 + y][column0 + x] = 0;
        }
    }
    if (!twoBitMode) {
        for (int i = 0; i < 16; ++i, modulation >>= 2)
            n.modulation[row0 + i / 4][column0 + i % 4] = int(modulation & 3);
    } else if (!modeBit) {
        // One bit per cell, kept as 0 or 3 so that kWeights turns it into pure A or pure B.
        for (int i = 0; i < 32; ++i, modulation >>= 1)
            n.modulation[row0 + i / 8][column0 + i % 8] = (modulation & 1) ? 3 : 0;
    } else {
        // Sixteen 2-bit values cover the 32 cells like a chessboard. The cells between them keep
        // the 0 written above, and decodePvrtcLevel averages their neighbours instead of using it.
        for (int i = 0; i < 32; ++i) {
            int x = i % 8, y = i / 8;
            if (((x ^ y) & 1) != 0) continue;
            n.modulation[row0 + y][column0 + x] = int(modulation & 3);
            modulation >>= 2;
        }
    }
}

// Bilinear blend of the four blocks' colours at local position (u, v).
Colour interpolate(const Colour c[4], int u, int v, bool twoBitMode) {
    const int blockWidth = twoBitMode ? 8 : 4;
    // Works without division: the result is the blended value times 4 * blockWidth, so 16 times in
    // 4-bit mode and 32 times in 2-bit mode.
    auto mix = [&](int p, int q, int r, int s) {
        int top = p * blockWidth + u * (q - p);
        int bottom = r * blockWidth + u * (s - r);
        return 4 * top + v * (bottom - top);
    };
    Colour out{mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g),
               mix(c[0].b, c[1].b, c[2].b, c[3].b), mix(c[0].a, c[1].a, c[2].a, c[3].a)};
    // Scales to 8 bits. In 4-bit mode a full channel is 31 * 16 = 496, halved to 248, and adding
    // 248 >> 5 = 7 gives 255; full alpha is 15 * 16 = 240, plus 15.
    if (twoBitMode) {
        out.r >>= 2, out.g >>= 2, out.b >>= 2, out.a >>= 1;
    } else {
        out.r >>= 1, out.g >>= 1, out.b >>= 1;
    }
    out.r += out.r >> 5, out.g += out.g >> 5, out.b += out.b >> 5, out.a += out.a >> 4;
    return out;
}

constexpr int kWeights[4] = {0, 3, 5, 8};
constexpr int kPunchThroughWeights[4] = {0, 4, 4, 8};

}  // namespace

uint64_t pvrtcLevelSize(uint32_t width, uint32_t height, bool twoBitMode) {
    uint64_t xBlocks = std::max<uint64_t>(2, width / (twoBitMode ? 8u : 4u));
    uint64_t yBlocks = std::max<uint64_t>(2, height / 4u);
    return xBlocks * yBlocks * 8;
}

int decodePvrtcLevel(const uint8_t* data, uint32_t width, uint32_t height, uint8_t* out, bool twoBitMode) {
    const uint32_t blockWidth = twoBitMode ? 8 : 4;
    const uint32_t xBlocks = std::max<uint32_t>(2, width / blockWidth);
    const uint32_t yBlocks = std::max<uint32_t>(2, height / 4);
    Neighbourhood n;
    // An index no block has, so the first pixel fills the neighbourhood.
    uint32_t previous[4] = {~0u, ~0u, ~0u, ~0u};

    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Half a block is subtracted because the blend runs between block centres, and the
            // mask wraps at the edge: at width 16 in 4-bit mode, x = 0 gives 14 / 4 = column 3,
            // whose right neighbour is column 0.
            uint32_t column0 = ((x - blockWidth / 2) & (width - 1)) / blockWidth;
            uint32_t row0 = ((y - 2) & (height - 1)) / 4;
            uint32_t column1 = (column0 + 1) & (xBlocks - 1);
            uint32_t row1 = (row0 + 1) & (yBlocks - 1);
            uint32_t blocks[4] = {
                twiddleIndex(row0, column0, xBlocks, yBlocks), twiddleIndex(row0, column1, xBlocks, yBlocks),
                twiddleIndex(row1, column0, xBlocks, yBlocks), twiddleIndex(row1, column1, xBlocks, yBlocks)};
            if (!std::equal(blocks, blocks + 4, previous)) {
                for (int i = 0; i < 4; ++i) {
                    unpackBlock(data + size_t(blocks[i]) * 8, (i / 2) * 4, int((i % 2) * blockWidth), twoBitMode, n, i);
                    previous[i] = blocks[i];
                }
            }

            // Rows 2 to 5 of the grid, and columns 2 to 5 (4 to 11 in 2-bit mode): y & 3 of 0, 1,
            // 2, 3 gives 4, 5, 2, 3. A cell is left on each side for the averaging below.
            int localY = int((y & 3) | ((~y & 2) << 1));
            int localX = twoBitMode ? int((x & 7) | ((~x & 4) << 1)) : int((x & 3) | ((~x & 2) << 1));
            int u = localX - int(blockWidth / 2), v = localY - 2;
            Colour a = interpolate(n.a, u, v, twoBitMode);
            Colour b = interpolate(n.b, u, v, twoBitMode);

            int value = n.modulation[localY][localX];
            int weight;
            bool punchThrough = false;
            if (!n.mode[localY][localX]) {
                weight = kWeights[value];
            } else if (twoBitMode) {
                if (((localX ^ localY) & 1) == 0) {
                    weight = kWeights[value];
                } else {
                    // Not stored: the rounded mean of the four stored neighbours.
                    weight =
                        (kWeights[n.modulation[localY - 1][localX]] + kWeights[n.modulation[localY + 1][localX]] +
                         kWeights[n.modulation[localY][localX - 1]] + kWeights[n.modulation[localY][localX + 1]] + 2) /
                        4;
                }
            } else {
                weight = kPunchThroughWeights[value];
                punchThrough = value == 2;
            }

            uint8_t* pixel = out + (size_t(y) * width + x) * 4;
            // Weights count eighths of B: a = 0, b = 255 and weight 3 give 765 >> 3 = 95.
            pixel[0] = uint8_t((a.r * 8 + weight * (b.r - a.r)) >> 3);
            pixel[1] = uint8_t((a.g * 8 + weight * (b.g - a.g)) >> 3);
            pixel[2] = uint8_t((a.b * 8 + weight * (b.b - a.b)) >> 3);
            pixel[3] = punchThrough ? 0 : uint8_t((a.a * 8 + weight * (b.a - a.a)) >> 3);
        }
    }
    return int(uint64_t(width) * height / 2);
}

}  // namespace stage2d
