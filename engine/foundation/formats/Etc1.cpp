/*
 * Converts between RGB pixels and ETC1 blocks, in which 4x4 pixels take 8 bytes, and reads and
 * writes the 16-byte PKM header. To encode, an image is cut into blocks with a mask of the pixels
 * that lie inside it; each block is tried split into left and right halves and into top and bottom
 * halves, and the split with the lower error is written. Each half gets a base colour from its
 * average and a row of the modifier table found by trying all eight. Decoding rebuilds the two
 * bases, adds one modifier per pixel and copies only the part inside the image. Pixels in images
 * are either 3-byte RGB or 2-byte RGB565 with the low byte first, and stride is the byte distance
 * between rows.
 */
#include "foundation/formats/Etc1.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace stage2d {

namespace {

// The ETC1 modifier table: per row the small and the large modifier, used as
// (+small, +large, -small, -large) by the two index bits of a pixel.
constexpr int kModifierRows[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Bit x + 4 * y stands for pixel (x, y). Entry n keeps the first n rows or columns, and ANDing the
// two gives the corner an edge block covers: 2 rows and 3 columns give 0x00FF & 0x7777 = 0x0077.
constexpr unsigned int kRowMask[5] = {0x0000, 0x000F, 0x00FF, 0x0FFF, 0xFFFF};
constexpr unsigned int kColumnMask[5] = {0x0000, 0x1111, 0x3333, 0x7777, 0xFFFF};

constexpr unsigned char kPkmMagic[6] = {'P', 'K', 'M', ' ', '1', '0'};

int modifier(int row, int index) {
    const int magnitude = kModifierRows[row][index & 1];
    return (index & 2) ? -magnitude : magnitude;
}

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The expansions repeat the high bits in the low ones so that the full range is reached: 4-bit 10
// becomes 170 (0xAA), 5-bit 16 becomes 128 | 4 = 132, and 5-bit 31 becomes 248 | 7 = 255.
int expand4(int c) { return c * 17; }
int expand5(int c) { return (c << 3) | (c >> 2); }
int expand6(int c) { return (c << 2) | (c >> 4); }

// Rounds c * 31 / 255 to the nearest step without a division: 132 gives (4092 + 128 + 15) >> 8 =
// 16, which expand5 turns back into 132.
int quantise5(int c) { return (c * 31 + 128 + ((c * 31) >> 8)) >> 8; }
int quantise4(int c) { return (c * 15 + 128 + ((c * 15) >> 8)) >> 8; }

// Sign-extends a 3-bit two's-complement field.
int delta3(uint32_t bits) { return int(bits & 3) - int(bits & 4); }

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void writeBigEndian32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

unsigned int readBigEndian16(const unsigned char* p) { return (unsigned(p[0]) << 8) | unsigned(p[1]); }

void writeBigEndian16(unsigned char* p, unsigned int v) {
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

// Whether pixel (x, y) belongs to the second sub-block for the given flip.
bool inSecondSubBlock(int x, int y, bool flip) { return flip ? y >= 2 : x >= 2; }

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// An encoding in progress: the two words of the block and the summed error of the pixels placed so
// far, where lower is better.
struct Candidate {
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t score = 0;
};

// Gives every valid pixel of one sub-block the best modifier of each table row
// in turn, starting from `start`, and keeps the lowest-scoring row (the first
// on a tie). `rowShift` is where the row number goes in the high word.
Candidate searchSubBlock(const unsigned char* in, unsigned int mask, bool flip, bool second, const Rgb& base,
                         int rowShift, const Candidate& start) {
    Candidate best;
    bool haveBest = false;
    for (int row = 0; row < 8; ++row) {
        // Each row starts from a clean copy, so index bits of a rejected row cannot mix into the
        // next one. The error already in start is the same for all rows and does not affect which
        // one wins.
        Candidate c = start;
        c.high |= uint32_t(row) << rowShift;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int bit = x + 4 * y;
                // Pixels outside the image add no error and keep index 0, so they do not influence
                // the choice of row.
                if (!(mask & (1u << bit)) || inSecondSubBlock(x, y, flip) != second) continue;
                const unsigned char* p = in + 3 * (y * 4 + x);
                uint32_t bestError = UINT32_MAX;
                int bestIndex = 0;
                for (int index = 0; index < 4; ++index) {
                    const int m = modifier(row, index);
                    const int dr = clamp255(base.r + m) - p[0];
                    const int dg = clamp255(base.g + m) - p[1];
                    const int db = clamp255(base.b + m) - p[2];
                    // Green weighs most and blue least. One pixel adds at most 10 * 255 * 255 =
                    // 650250, so sixteen of them stay far below the 32-bit limit.
                    const uint32_t error = uint32_t(6 * dg * dg + 3 * dr * dr + db * db);
                    if (error < bestError) {
                        bestError = error;
                        bestIndex = index;
                    }
                }
                const int pixelBit = y + 4 * x;  // the block's index bits are column-major
                // The low index bit goes in the lower half of the word and the high bit 16 places
                // above it. Pixel (2, 1) is bit 6 of the mask, but its index lands in bits 9 and
                // 25.
                c.low |= uint32_t(bestIndex & 1) << pixelBit;
                c.low |= uint32_t(bestIndex >> 1) << (pixelBit + 16);
                c.score += bestError;
            }
        }
        if (!haveBest || c.score < best.score) {
            best = c;
            haveBest = true;
        }
    }
    return best;
}

// Packs the base colours of both halves, then searches their modifiers. The bases used in the
// search are the quantised and expanded ones, the same values the decoder will rebuild, so the
// score measures the real result.
Candidate encodeWithFlip(const unsigned char* in, unsigned int mask, bool flip, const Rgb& first, const Rgb& second) {
    Candidate start;
    Rgb base1;
    Rgb base2;
    const int r5a = quantise5(first.r), g5a = quantise5(first.g), b5a = quantise5(first.b);
    const int r5b = quantise5(second.r), g5b = quantise5(second.g), b5b = quantise5(second.b);
    const int dr = r5b - r5a, dg = g5b - g5a, db = b5b - b5a;
    // The range of a 3-bit two's-complement number; all three channels must fit, as one mode bit
    // covers the whole block.
    const auto fits = [](int d) { return d >= -4 && d <= 3; };
    if (fits(dr) && fits(dg) && fits(db)) {
        // Differential mode, marked by bit 1: a 5-bit first base plus a 3-bit difference per
        // channel. With reds 16 and 14 the difference -2 is stored as 6, which delta3 reads back
        // as 2 - 4 = -2.
        start.high = (uint32_t(r5a) << 27) | (uint32_t(dr & 7) << 24) | (uint32_t(g5a) << 19) |
                     (uint32_t(dg & 7) << 16) | (uint32_t(b5a) << 11) | (uint32_t(db & 7) << 8) | 2u;
        base1 = {expand5(r5a), expand5(g5a), expand5(b5a)};
        base2 = {expand5(r5b), expand5(g5b), expand5(b5b)};
    } else {
        // The halves are too far apart for a difference, so each gets its own 4-bit base and bit 1
        // stays clear.
        const int r4a = quantise4(first.r), g4a = quantise4(first.g), b4a = quantise4(first.b);
        const int r4b = quantise4(second.r), g4b = quantise4(second.g), b4b = quantise4(second.b);
        start.high = (uint32_t(r4a) << 28) | (uint32_t(r4b) << 24) | (uint32_t(g4a) << 20) | (uint32_t(g4b) << 16) |
                     (uint32_t(b4a) << 12) | (uint32_t(b4b) << 8);
        base1 = {expand4(r4a), expand4(g4a), expand4(b4a)};
        base2 = {expand4(r4b), expand4(g4b), expand4(b4b)};
    }
    if (flip) start.high |= 1u;

    // The second search continues from the result of the first, so the returned words and score
    // cover the whole block. The row numbers go to bits 5 to 7 and 2 to 4.
    const Candidate afterFirst = searchSubBlock(in, mask, flip, false, base1, 5, start);
    return searchSubBlock(in, mask, flip, true, base2, 2, afterFirst);
}

// Average of one sub-block's valid pixels, always divided by the full size of 8.
Rgb average(const unsigned char* in, unsigned int mask, bool flip, bool second) {
    int sum[3] = {0, 0, 0};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (!(mask & (1u << (x + 4 * y))) || inSecondSubBlock(x, y, flip) != second) continue;
            const unsigned char* p = in + 3 * (y * 4 + x);
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    // Adding 4 before the shift rounds to nearest: a sum of 1023 gives 128.
    return {(sum[0] + 4) >> 3, (sum[1] + 4) >> 3, (sum[2] + 4) >> 3};
}

}  // namespace

// Reads 8 bytes and writes 48: sixteen RGB pixels, row by row without padding.
void etc1_decode_block(const unsigned char* in, unsigned char* out) {
    const uint32_t high = readBigEndian32(in);
    const uint32_t low = readBigEndian32(in + 4);
    const bool flip = high & 1;
    Rgb base[2];
    if (high & 2) {
        const int r = int((high >> 27) & 31), g = int((high >> 19) & 31), b = int((high >> 11) & 31);
        // delta3 picks out its three bits itself, so the shifted word needs no mask. The & 31
        // wraps a sum that leaves the 5-bit range, such as 31 + 1 to 0, and so keeps the input of
        // expand5 in bounds.
        const int r2 = (r + delta3(high >> 24)) & 31;
        const int g2 = (g + delta3(high >> 16)) & 31;
        const int b2 = (b + delta3(high >> 8)) & 31;
        base[0] = {expand5(r), expand5(g), expand5(b)};
        base[1] = {expand5(r2), expand5(g2), expand5(b2)};
    } else {
        base[0] = {expand4(int((high >> 28) & 15)), expand4(int((high >> 20) & 15)), expand4(int((high >> 12) & 15))};
        base[1] = {expand4(int((high >> 24) & 15)), expand4(int((high >> 16) & 15)), expand4(int((high >> 8) & 15))};
    }
    const int rows[2] = {int((high >> 5) & 7), int((high >> 2) & 7)};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int sub = inSecondSubBlock(x, y, flip) ? 1 : 0;
            const int bit = y + 4 * x;
            // Joins the two halves of the pixel's index, undoing the placement made in
            // searchSubBlock.
            const int index = int(((low >> (bit + 16)) & 1) << 1 | ((low >> bit) & 1));
            const int m = modifier(rows[sub], index);
            unsigned char* p = out + 3 * (y * 4 + x);
            p[0] = (unsigned char)clamp255(base[sub].r + m);
            p[1] = (unsigned char)clamp255(base[sub].g + m);
            p[2] = (unsigned char)clamp255(base[sub].b + m);
        }
    }
}

void etc1_encode_block(const unsigned char* in, unsigned int validPixelMask, unsigned char* out) {
    const Rgb left = average(in, validPixelMask, false, false);
    const Rgb right = average(in, validPixelMask, false, true);
    const Rgb top = average(in, validPixelMask, true, false);
    const Rgb bottom = average(in, validPixelMask, true, true);

    Candidate best = encodeWithFlip(in, validPixelMask, false, left, right);
    const Candidate flipped = encodeWithFlip(in, validPixelMask, true, top, bottom);
    // On a tie the left and right split is kept.
    if (flipped.score < best.score) best = flipped;
    writeBigEndian32(out, best.high);
    writeBigEndian32(out + 4, best.low);
}

unsigned int etc1_get_encoded_data_size(unsigned int width, unsigned int height) {
    // In 64 bits: a 65535 x 65535 header must not wrap around to a tiny size
    // that some short data would satisfy. Sizes beyond 32 bits saturate.
    const uint64_t blocksWide = (uint64_t(width) + 3) / 4;
    const uint64_t blocksHigh = (uint64_t(height) + 3) / 4;
    // Dividing the limit tests for overflow without multiplying first, and the zero check keeps a
    // width of 0 from being a divisor. A 5 x 5 image needs 2 x 2 blocks, hence 32 bytes.
    if (blocksWide != 0 && blocksHigh > UINT32_MAX / ETC1_ENCODED_BLOCK_SIZE / blocksWide) return UINT32_MAX;
    return unsigned(blocksWide * blocksHigh * ETC1_ENCODED_BLOCK_SIZE);
}

int etc1_encode_image(const unsigned char* in, unsigned int width, unsigned int height, unsigned int pixelSize,
                      unsigned int stride, unsigned char* out) {
    if (pixelSize != 2 && pixelSize != 3) return -1;
    unsigned char block[ETC1_DECODED_BLOCK_SIZE];
    for (unsigned int y = 0; y < height; y += 4) {
        const unsigned int rows = std::min(4u, height - y);
        for (unsigned int x = 0; x < width; x += 4) {
            // An image 6 pixels wide has 4 columns in its first block and 2 in its second; the
            // mask passed below makes the encoder ignore the rest.
            const unsigned int columns = std::min(4u, width - x);
            std::memset(block, 0, sizeof block);
            for (unsigned int cy = 0; cy < rows; ++cy) {
                const unsigned char* q = in + size_t(pixelSize) * x + size_t(stride) * (y + cy);
                unsigned char* p = block + cy * 12;
                for (unsigned int cx = 0; cx < columns; ++cx, q += pixelSize, p += 3) {
                    if (pixelSize == 3) {
                        std::memcpy(p, q, 3);
                    } else {
                        // Unpacks RGB565 with 5, 6 and 5 bits: the bytes 0x00, 0xF8 form 0xF800,
                        // pure red, which expands to 255, 0, 0.
                        const unsigned int v = unsigned(q[0]) | (unsigned(q[1]) << 8);
                        p[0] = (unsigned char)expand5(int(v >> 11));
                        p[1] = (unsigned char)expand6(int((v >> 5) & 63));
                        p[2] = (unsigned char)expand5(int(v & 31));
                    }
                }
            }
            etc1_encode_block(block, kRowMask[rows] & kColumnMask[columns], out);
            out += ETC1_ENCODED_BLOCK_SIZE;
        }
    }
    return 0;
}

int etc1_decode_image(const unsigned char* in, unsigned char* out, unsigned int width, unsigned int height,
                      unsigned int pixelSize, unsigned int stride) {
    if (pixelSize != 2 && pixelSize != 3) return -1;
    // Catches height 0 and also heights above 0xFFFFFFFC, where the addition wraps round; with
    // those, y would wrap to 0 and the row loop would never end.
    if (((height + 3) & ~3u) == 0) return 0;
    unsigned char block[ETC1_DECODED_BLOCK_SIZE];
    for (unsigned int y = 0; y < height; y += 4) {
        const unsigned int rows = std::min(4u, height - y);
        for (unsigned int x = 0; x < width; x += 4) {
            const unsigned int columns = std::min(4u, width - x);
            etc1_decode_block(in, block);
            in += ETC1_ENCODED_BLOCK_SIZE;
            // A whole block is decoded and its 8 bytes consumed even at an edge, but only rows and
            // columns inside the image are written.
            for (unsigned int cy = 0; cy < rows; ++cy) {
                const unsigned char* p = block + cy * 12;
                unsigned char* q = out + size_t(pixelSize) * x + size_t(stride) * (y + cy);
                for (unsigned int cx = 0; cx < columns; ++cx, p += 3, q += pixelSize) {
                    if (pixelSize == 3) {
                        std::memcpy(q, p, 3);
                    } else {
                        // Keeps the top 5, 6 and 5 bits of the channels, which exactly undoes
                        // expand5 and expand6.
                        const unsigned int v =
                            ((unsigned(p[0]) >> 3) << 11) | ((unsigned(p[1]) >> 2) << 5) | (unsigned(p[2]) >> 3);
                        q[0] = (unsigned char)v;
                        q[1] = (unsigned char)(v >> 8);
                    }
                }
            }
        }
    }
    return 0;
}

// Stores both the size rounded up to whole blocks and the real one, so a width of 5 is written as
// 8 and 5. The fields hold 16 bits, so neither side may exceed 65532.
void etc1_pkm_format_header(unsigned char* header, unsigned int width, unsigned int height) {
    std::memcpy(header, kPkmMagic, sizeof kPkmMagic);
    writeBigEndian16(header + 6, 0);  // ETC1 RGB, no mipmaps
    writeBigEndian16(header + 8, (width + 3) & ~3u);
    writeBigEndian16(header + 10, (height + 3) & ~3u);
    writeBigEndian16(header + 12, width);
    writeBigEndian16(header + 14, height);
}

bool etc1_pkm_is_valid(const unsigned char* header) {
    if (std::memcmp(header, kPkmMagic, sizeof kPkmMagic) != 0) return false;
    const unsigned int format = readBigEndian16(header + 6);
    const unsigned int encodedWidth = readBigEndian16(header + 8);
    const unsigned int encodedHeight = readBigEndian16(header + 10);
    const unsigned int width = readBigEndian16(header + 12);
    const unsigned int height = readBigEndian16(header + 14);
    // The values are unsigned, so the comparison has to come before the subtraction, which would
    // otherwise wrap. For a width of 5, an encoded width of 8 passes and 9 does not.
    return format == 0 && encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height &&
           encodedHeight - height < 4;
}

// Like the height getter, reads the real size, not the rounded one, and does not check the header;
// call etc1_pkm_is_valid first.
unsigned int etc1_pkm_get_width(const unsigned char* header) { return readBigEndian16(header + 12); }

unsigned int etc1_pkm_get_height(const unsigned char* header) { return readBigEndian16(header + 14); }

}  // namespace stage2d
