/*
 * Checks the ETC1 texture codec and its PKM header. Decoding is pinned first with hand-built
 * blocks whose colours can be worked out on paper, then for whole images with partial blocks and
 * padded rows. The encoder is checked in two ways: by the error left after a round trip, and byte
 * for byte against ReferenceEncoder, a slow search that repeats the expected rounding and tie
 * rules. A last test feeds mutated headers through validation and decoding. Random data comes from
 * fixed seeds, so a failure can be repeated.
 */
#include "foundation/formats/Etc1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/formats/FormatsTestSupport.h"

namespace {

using namespace stage2d;
using formats_test::Bytes;

// Writes the two words with the highest byte first, as the format stores them: a high word of
// 0x8F402100 becomes the bytes 8F 40 21 00.
Bytes block(uint32_t high, uint32_t low) {
    Bytes b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = (unsigned char)(high >> (24 - 8 * i));
        b[4 + i] = (unsigned char)(low >> (24 - 8 * i));
    }
    return b;
}

// Decoded colour of pixel (x, y) of one block.
std::vector<int> pixel(const Bytes& encoded, int x, int y) {
    // 16 pixels of 3 bytes. The decoder writes them row by row, although the block stores its
    // index bits column by column.
    unsigned char out[48];
    etc1_decode_block(encoded.data(), out);
    const unsigned char* p = out + 3 * (4 * y + x);
    return {p[0], p[1], p[2]};
}

TEST(Etc1, DecodesBothModesByTheBitLayout) {
    // Individual mode: sub-block colours 4-bit x 17; rows (2, 8) and (47, 183).
    // Colour 1 = (0x8, 0x4, 0x2) -> (136, 68, 34); colour 2 = (0xF, 0x0, 0x1) -> (255, 0, 17).
    const uint32_t individual = 0x8F'40'21'00u | (0u << 5) | (7u << 2);
    // Differential mode: red base 10, red delta -4 (bits 100), green 20 delta +3, blue 0 delta -1
    // (wrapping to 31): colour 1 = (82, 165, 0), colour 2 = (49, 189, 255); rows 1 (5, 17) and 2 (9, 29).
    const uint32_t differential =
        (10u << 27) | (4u << 24) | (20u << 19) | (3u << 16) | (0u << 11) | (7u << 8) | (1u << 5) | (2u << 2) | 2u;
    // Pixel (x, y) takes index bits from bit y + 4x of each half of the low word.
    auto bits = [](int x, int y, int index) {
        // The low bit of the index goes into the lower half-word and the high bit into the upper
        // one. Index 3 at (1, 3) therefore sets bits 7 and 23.
        const int bit = y + 4 * x;
        return (uint32_t(index & 1) << bit) | (uint32_t(index >> 1) << (bit + 16));
    };
    // Indices 0 to 3 stand for +small, +large, -small and -large. Colour 2 of the individual
    // block, (255, 0, 17), plus 183 gives (255, 183, 200) after clamping red. Setting the lowest
    // bit of the high word splits the block into upper and lower halves instead of left and right.
    struct Case {
        const char* what;
        uint32_t high;
        uint32_t low;
        int x, y;
        std::vector<int> expected;
    } cases[] = {
        {"individual, sub-block 1, +small", individual, bits(0, 0, 0), 0, 0, {138, 70, 36}},
        {"individual, sub-block 1, -large", individual, bits(1, 3, 3), 1, 3, {128, 60, 26}},
        {"individual, sub-block 2, +large clamps", individual, bits(2, 0, 1), 2, 0, {255, 183, 200}},
        {"individual, sub-block 2, -small clamps", individual, bits(3, 2, 2), 3, 2, {208, 0, 0}},
        {"individual flipped: row 2 is sub-block 2", individual | 1u, bits(0, 2, 0), 0, 2, {255, 47, 64}},
        {"individual flipped: column 3 row 1 is sub-block 1", individual | 1u, bits(3, 1, 1), 3, 1, {144, 76, 42}},
        {"differential, sub-block 1", differential, bits(1, 1, 1), 1, 1, {99, 182, 17}},
        {"differential, red delta -4 in sub-block 2", differential, bits(2, 1, 0), 2, 1, {58, 198, 255}},
        {"differential, sub-block 2, -large", differential, bits(3, 3, 3), 3, 3, {20, 160, 226}},
    };
    for (const auto& c : cases) EXPECT_EQ(pixel(block(c.high, c.low), c.x, c.y), c.expected) << c.what;
}

TEST(Etc1, EncodedSizeCoversWholeBlocks) {
    // A size is rounded up to whole 4 x 4 blocks of 8 bytes: 9 x 9 needs 3 x 3 blocks, or 72
    // bytes. Results too large for 32 bits are held at 0xFFFFFFFF; 200000 x 200000 would need
    // 20000000000 bytes.
    struct Case {
        unsigned width, height, bytes;
    } cases[] = {{5, 3, 16},
                 {4, 4, 8},
                 {1, 1, 8},
                 {8, 4, 16},
                 {0, 0, 0},
                 {0, 7, 0},
                 {9, 9, 72},
                 // The largest PKM header no longer wraps around to 0 in 32 bits.
                 {65535, 65535, 2147483648u},
                 {65536, 65535, 2147483648u},
                 {200000, 200000, 0xFFFFFFFFu},
                 {0xFFFFFFFFu, 1, 0xFFFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(etc1_get_encoded_data_size(c.width, c.height), c.bytes);
}

TEST(Etc1, DecodingWritesOnlyThePixelsInsideTheImage) {
    // 5 x 3 uses 2 x 1 blocks; rows are padded to a stride of 20 bytes.
    const Bytes blocks = formats_test::randomBytes(etc1_get_encoded_data_size(5, 3), 1);
    ASSERT_EQ(blocks.size(), 16u);
    // Two bytes per pixel means RGB565, three means RGB888.
    for (unsigned pixelSize : {2u, 3u}) {
        const unsigned stride = 20;
        // The fill value makes a write into the row padding visible in the check at the end of the
        // row loop.
        Bytes out(stride * 3, 0xAB);
        ASSERT_EQ(etc1_decode_image(blocks.data(), out.data(), 5, 3, pixelSize, stride), 0);
        unsigned char expected[2][48];
        etc1_decode_block(blocks.data(), expected[0]);
        etc1_decode_block(blocks.data() + 8, expected[1]);
        for (unsigned y = 0; y < 3; ++y) {
            for (unsigned x = 0; x < 5; ++x) {
                // The image is a single block high, so y indexes the block directly, while x / 4
                // picks the block and x % 4 the column in it.
                const unsigned char* p = expected[x / 4] + 3 * (4 * y + x % 4);
                const unsigned char* q = out.data() + y * stride + x * pixelSize;
                if (pixelSize == 3) {
                    EXPECT_EQ(0, std::memcmp(p, q, 3)) << x << "," << y;
                } else {
                    // Packs the decoded colour into 5, 6 and 5 bits by dropping the low bits,
                    // without rounding; the image stores the low byte first.
                    const unsigned v = ((p[0] >> 3u) << 11) | ((p[1] >> 2u) << 5) | (p[2] >> 3u);
                    EXPECT_EQ(q[0] | (q[1] << 8), int(v)) << x << "," << y;
                }
            }
            for (unsigned i = 5 * pixelSize; i < stride; ++i) EXPECT_EQ(out[y * stride + i], 0xAB) << "padding";
        }
    }
    Bytes untouched(64, 0xCD);
    // An unsupported pixel size is refused with -1 before anything is written. An image of height
    // 0, by contrast, succeeds and writes nothing.
    EXPECT_EQ(etc1_decode_image(blocks.data(), untouched.data(), 4, 4, 4, 16), -1);
    EXPECT_EQ(untouched, Bytes(64, 0xCD));
    EXPECT_EQ(etc1_decode_image(blocks.data(), untouched.data(), 4, 0, 3, 12), 0);
    EXPECT_EQ(untouched, Bytes(64, 0xCD));
    Bytes encoded(8, 0xEF);
    EXPECT_EQ(etc1_encode_image(untouched.data(), 4, 4, 4, 16, encoded.data()), -1);
    EXPECT_EQ(encoded, Bytes(8, 0xEF));
}

TEST(Etc1, PkmHeaderRoundTripsAndRejectsInconsistentSizes) {
    unsigned char header[16];
    etc1_pkm_format_header(header, 5, 3);
    // After the magic, version and format come four 16-bit numbers, high byte first: the encoded
    // width 8 and height 4, then the real width 5 and height 3.
    EXPECT_EQ(0, std::memcmp(header, "PKM 10\0\0\0\x08\0\x04\0\x05\0\x03", 16));
    EXPECT_TRUE(etc1_pkm_is_valid(header));
    EXPECT_EQ(etc1_pkm_get_width(header), 5u);
    EXPECT_EQ(etc1_pkm_get_height(header), 3u);

    // Offsets 9 and 11 are the low bytes of the encoded width and height. An encoded width of 12
    // is 7 more than the real 5, further than rounding up to a block can reach, so it is rejected.
    struct Case {
        const char* what;
        size_t at;
        unsigned char value;
        bool valid;
    } cases[] = {
        {"encoded width 12 for width 5", 9, 12, false},
        {"encoded width 5 (not a multiple of 4, still consistent)", 9, 5, true},
        {"encoded height 2 below height 3", 11, 2, false},
        {"format 1", 7, 1, false},
        {"version 11", 5, '1', false},
        {"magic", 0, 'p', false},
    };
    for (const auto& c : cases) {
        unsigned char changed[16];
        // A fresh copy for each case keeps the changes apart, so a result depends on one altered
        // byte only.
        std::memcpy(changed, header, 16);
        changed[c.at] = c.value;
        EXPECT_EQ(etc1_pkm_is_valid(changed), c.valid) << c.what;
    }
}

// Mean and worst per-channel error of encoding then decoding an RGB888 image.
struct Error {
    double mean = 0;
    int worst = 0;
};
// Expects tightly packed rows and a non-empty image, as the mean is divided by its size. Failures
// are reported with EXPECT because the ASSERT macros return without a value and cannot be used in
// a function that returns one.
Error roundTrip(const Bytes& image, unsigned width, unsigned height) {
    Bytes encoded(etc1_get_encoded_data_size(width, height));
    EXPECT_EQ(etc1_encode_image(image.data(), width, height, 3, width * 3, encoded.data()), 0);
    Bytes decoded(image.size());
    EXPECT_EQ(etc1_decode_image(encoded.data(), decoded.data(), width, height, 3, width * 3), 0);
    Error e;
    for (size_t i = 0; i < image.size(); ++i) {
        const int d = std::abs(int(image[i]) - int(decoded[i]));
        e.mean += d;
        e.worst = std::max(e.worst, d);
    }
    e.mean /= double(image.size());
    return e;
}

TEST(Etc1, EncodeThenDecodeStaysWithinTheCodecError) {
    // Uniform blocks come back within the quantisation error, for every grey and many colours.
    std::mt19937 random(5);
    // The first 256 rounds run through the greys 0 to 255 and the remaining 44 use random colours.
    for (int i = 0; i < 300; ++i) {
        const unsigned char c[3] = {(unsigned char)(i < 256 ? i : random()), (unsigned char)(i < 256 ? i : random()),
                                    (unsigned char)(i < 256 ? i : random())};
        Bytes image(48);
        for (int p = 0; p < 16; ++p) std::memcpy(image.data() + 3 * p, c, 3);
        EXPECT_LE(roundTrip(image, 4, 4).worst, 6) << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    }
    // A smooth test image: ETC1 shares one modifier among the channels of a
    // pixel, so detail lives in brightness while the hue drifts slowly.
    const unsigned w = 12, h = 8;
    Bytes image(w * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = image.data() + 3 * (y * w + x);
            // The highest values reached are 183, 141 and 187 for red, green and blue, so the
            // casts below never wrap and the ramp stays smooth.
            const int level = 40 + 6 * int(x) + 5 * int(y);
            p[0] = (unsigned char)(level + 20 + 2 * int(x));
            p[1] = (unsigned char)level;
            p[2] = (unsigned char)(level + 60 - 2 * int(y));
        }
    }
    const Error e = roundTrip(image, w, h);
    EXPECT_LT(e.mean, 3.0);
    EXPECT_LE(e.worst, 10);
}

// A plain, slow restatement of the block encoder's search, written from the
// format's definition, to pin the exact bytes the encoder must produce.
struct ReferenceEncoder {
    // Each row gives the small and the large brightness step; the negative steps are formed in
    // addPixels.
    static constexpr int kModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                             {18, 60}, {24, 80}, {33, 106}, {47, 183}};

    const unsigned char* rgb;
    // Bit x + 4 * y marks a pixel as valid. This row-wise numbering differs from the index bits in
    // the block, which use y + 4 * x.
    unsigned mask;

    static int clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
    // Scales 0..255 to 0..31 with rounding, in integers only: for 200 it computes (6200 + 128 +
    // 24) >> 8 = 24. q4 does the same for 0..15 and gives 12.
    static int q5(int c) { return (c * 31 + 128 + ((c * 31) >> 8)) >> 8; }
    static int q4(int c) { return (c * 15 + 128 + ((c * 15) >> 8)) >> 8; }
    // Repeats the top three bits at the bottom so that the ends of the range are kept: 31 becomes
    // 255, and 24 becomes 198.
    static int expand5(int c) { return (c << 3) | (c >> 2); }

    bool inSubBlock(int x, int y, bool flip, int which) const {
        const int coordinate = flip ? y : x;
        // A pixel outside the mask belongs to neither sub-block, so it adds nothing to the
        // averages, the score or the index bits.
        return (coordinate < 2) == (which == 0) && (mask >> (x + 4 * y) & 1);
    }

    // Adds the sub-block's pixels to score and low with the base colour and row.
    void addPixels(const int base[3], int row, bool flip, int which, long& score, uint32_t& low) const {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                if (!inSubBlock(x, y, flip, which)) continue;
                const unsigned char* p = rgb + 3 * (4 * y + x);
                // The order is the index that ends up in the block, so it must agree with the
                // decoder's.
                const int candidates[4] = {kModifiers[row][0], kModifiers[row][1], -kModifiers[row][0],
                                           -kModifiers[row][1]};
                long best = -1;
                int bestIndex = 0;
                for (int i = 0; i < 4; ++i) {
                    const long dr = clamp(base[0] + candidates[i]) - p[0];
                    const long dg = clamp(base[1] + candidates[i]) - p[1];
                    const long db = clamp(base[2] + candidates[i]) - p[2];
                    // Green weighs 6, red 3 and blue 1, so the search prefers to lose accuracy in
                    // blue.
                    const long error = 6 * dg * dg + 3 * dr * dr + db * db;
                    // The strict comparison keeps the lowest index on a tie, which can happen when
                    // clamping makes two candidates equal. Using <= would change the expected
                    // bytes.
                    if (best < 0 || error < best) {
                        best = error;
                        bestIndex = i;
                    }
                }
                score += best;
                const int bit = y + 4 * x;
                low |= uint32_t(bestIndex & 1) << bit;
                low |= uint32_t(bestIndex >> 1) << (16 + bit);
            }
        }
    }

    void encodeWithFlip(bool flip, long& score, uint32_t& high, uint32_t& low) const {
        int average[2][3] = {};
        for (int which = 0; which < 2; ++which) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        if (inSubBlock(x, y, flip, which)) sum += rgb[3 * (4 * y + x) + c];
                // Divides by 8 whatever the mask says. With only the top-left pixel valid, a red
                // of 10 averages to (10 + 4) >> 3 = 1.
                average[which][c] = (sum + 4) >> 3;
            }
        }
        int base[2][3];
        bool differential = true;
        int first5[3], second5[3];
        for (int c = 0; c < 3; ++c) {
            first5[c] = q5(average[0][c]);
            second5[c] = q5(average[1][c]);
            const int delta = second5[c] - first5[c];
            // The second colour is stored as a signed 3-bit difference, so one channel outside
            // -4..3 forces individual mode for all three.
            if (delta < -4 || delta > 3) differential = false;
        }
        high = (flip ? 1u : 0u);
        if (differential) {
            high |= 2;
            for (int c = 0; c < 3; ++c) {
                base[0][c] = expand5(first5[c]);
                base[1][c] = expand5(second5[c]);
                high |= uint32_t(first5[c]) << (27 - 8 * c);
                // Masking with 7 keeps the two's complement form of a negative difference: -1 is
                // stored as 7 and -4 as 4.
                high |= uint32_t((second5[c] - first5[c]) & 7) << (24 - 8 * c);
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                const int a = q4(average[0][c]);
                const int b = q4(average[1][c]);
                // Multiplying by 17 repeats the four bits, so 8 becomes 136 and 15 becomes 255.
                base[0][c] = a * 17;
                base[1][c] = b * 17;
                high |= uint32_t(a) << (28 - 8 * c);
                high |= uint32_t(b) << (24 - 8 * c);
            }
        }
        long bestScore = -1;
        uint32_t bestLow = 0;
        int bestRow = 0;
        for (int row = 0; row < 8; ++row) {
            long s = 0;
            uint32_t l = 0;
            addPixels(base[0], row, flip, 0, s, l);
            // The lowest row wins a tie. It also settles a sub-block without valid pixels, where
            // the added error is 0 for every row and row 0 stays.
            if (bestScore < 0 || s < bestScore) {
                bestScore = s;
                bestLow = l;
                bestRow = row;
            }
        }
        long finalScore = -1;
        uint32_t finalLow = 0;
        int finalRow = 0;
        for (int row = 0; row < 8; ++row) {
            // Starts from the result of the first sub-block. That adds the same amount to each
            // row's score, so the choice is unaffected, and the winner ends up holding the error
            // and index bits of the whole block.
            long s = bestScore;
            uint32_t l = bestLow;
            addPixels(base[1], row, flip, 1, s, l);
            if (finalScore < 0 || s < finalScore) {
                finalScore = s;
                finalLow = l;
                finalRow = row;
            }
        }
        high |= uint32_t(bestRow) << 5 | uint32_t(finalRow) << 2;
        score = finalScore;
        low = finalLow;
    }

    Bytes encode() const {
        long score0, score1;
        uint32_t high0, low0, high1, low1;
        encodeWithFlip(false, score0, high0, low0);
        encodeWithFlip(true, score1, high1, low1);
        // On equal scores the unflipped split wins; a uniform block, where both splits score the
        // same, depends on this.
        return score1 < score0 ? block(high1, low1) : block(high0, low0);
    }
};

// Exact bytes, not just a bounded error: a changed rounding, tie rule or bit
// position shows here even when the picture stays close.
TEST(Etc1, EncodedBlocksMatchTheReferenceByteForByte) {
    std::mt19937 random(1214);
    struct Case {
        const char* what;
        std::vector<unsigned char> rgb;
        unsigned mask;
    };
    std::vector<Case> cases;
    cases.push_back({"uniform", std::vector<unsigned char>(48, 0), 0xFFFF});
    for (int i = 0; i < 16; ++i) {
        cases.back().rgb[3 * i] = 200;
        cases.back().rgb[3 * i + 1] = 40;
        cases.back().rgb[3 * i + 2] = 90;
    }
    Case gradient{"horizontal gradient", std::vector<unsigned char>(48), 0xFFFF};
    Case halves{"far-apart halves (individual mode)", std::vector<unsigned char>(48), 0xFFFF};
    Case stacked{"stacked halves (flipped)", std::vector<unsigned char>(48), 0xFFFF};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            unsigned char* g = &gradient.rgb[3 * (4 * y + x)];
            g[0] = (unsigned char)(60 * x + 5 * y);
            g[1] = (unsigned char)(30 + 40 * x);
            g[2] = (unsigned char)(250 - 50 * x);
            unsigned char* h = &halves.rgb[3 * (4 * y + x)];
            // Red 10 and 240 quantise to 1 and 29 in five bits. The difference of 28 is far beyond
            // 3, so this split cannot use differential mode.
            h[0] = x < 2 ? 10 : 240;
            h[1] = x < 2 ? 250 : 5;
            h[2] = x < 2 ? 128 : 0;
            unsigned char* s = &stacked.rgb[3 * (4 * y + x)];
            // Only the flipped split gives each sub-block a single colour, so it should leave the
            // smaller error.
            s[0] = y < 2 ? 30 : 220;
            s[1] = y < 2 ? 30 : 200;
            s[2] = y < 2 ? 200 : 20;
        }
    }
    cases.push_back(gradient);
    cases.push_back(halves);
    cases.push_back(stacked);
    cases.push_back({"top-left pixel only", halves.rgb, 0x0001});
    // 0x0377 covers three pixels in each of the first two rows and two in the third.
    cases.push_back({"partial mask", gradient.rgb, 0x0377});
    for (int i = 0; i < 6; ++i) {
        // The last random block leaves out two opposite corners, (0, 0) and (3, 3).
        Case noise{"random", std::vector<unsigned char>(48), i == 5 ? 0x7FFEu : 0xFFFFu};
        for (auto& byte : noise.rgb) byte = (unsigned char)random();
        cases.push_back(noise);
    }
    bool individual = false, differential = false, flipped = false;
    for (const Case& c : cases) {
        unsigned char out[8];
        etc1_encode_block(c.rgb.data(), c.mask, out);
        const Bytes expected = ReferenceEncoder{c.rgb.data(), c.mask}.encode();
        EXPECT_EQ(Bytes(out, out + 8), expected) << c.what;
        (expected[3] & 2 ? differential : individual) = true;
        // Byte 3 is the low byte of the high word: bit 1 is the mode and bit 0 the flip.
        // Collecting them lets the final check fail if edited cases no longer reach some branch of
        // the encoder.
        flipped = flipped || (expected[3] & 1);
    }
    EXPECT_TRUE(individual && differential && flipped) << "the cases cover both modes and both splits";
}

TEST(Etc1, PixelsOutsideTheMaskDoNotInfluenceTheBlock) {
    Bytes a = formats_test::randomBytes(48, 6);
    Bytes b = formats_test::randomBytes(48, 7);
    // Only the top-left 3 x 2 pixels are valid in both.
    const unsigned mask = 0x0077;
    // 9 bytes are three pixels of a 12-byte row, matching the bits 0 to 2 and 4 to 6 set in the
    // mask.
    for (int y = 0; y < 2; ++y) std::memcpy(b.data() + 12 * y, a.data() + 12 * y, 9);
    unsigned char ea[8], eb[8];
    etc1_encode_block(a.data(), mask, ea);
    etc1_encode_block(b.data(), mask, eb);
    EXPECT_EQ(0, std::memcmp(ea, eb, 8));

    // An image whose right column and bottom row are partial encodes the same
    // as one padded with other data.
    Bytes small(5 * 3 * 3), padded(8 * 4 * 3);
    std::mt19937 random(8);
    for (auto& v : padded) v = (unsigned char)random();
    for (unsigned y = 0; y < 3; ++y) std::memcpy(small.data() + y * 15, padded.data() + y * 24, 15);
    Bytes encodedSmall(16), encodedPadded(16);
    etc1_encode_image(small.data(), 5, 3, 3, 15, encodedSmall.data());
    // The same 5 x 3 size, but with a stride of 24, so the bytes after the fifth pixel are the
    // random ones. Equal output means they were not taken into the blocks.
    etc1_encode_image(padded.data(), 5, 3, 3, 24, encodedPadded.data());
    EXPECT_EQ(encodedSmall, encodedPadded);
}

TEST(Etc1, Rgb565RoundTripStaysClose) {
    const unsigned w = 8, h = 8;
    Bytes image(w * h * 2);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const unsigned level = x + y;  // brightness ramp, steps of 1 (5-bit) and 2 (6-bit)
            // The level runs from 0 to 14, so red reaches 22, green 38 and blue 18, and no channel
            // spills into its neighbour.
            const unsigned v = ((8 + level) << 11) | ((10 + 2 * level) << 5) | (4 + level);
            image[2 * (y * w + x)] = (unsigned char)v;
            image[2 * (y * w + x) + 1] = (unsigned char)(v >> 8);
        }
    }
    Bytes encoded(etc1_get_encoded_data_size(w, h));
    ASSERT_EQ(etc1_encode_image(image.data(), w, h, 2, w * 2, encoded.data()), 0);
    Bytes decoded(image.size());
    ASSERT_EQ(etc1_decode_image(encoded.data(), decoded.data(), w, h, 2, w * 2), 0);
    for (size_t i = 0; i < image.size(); i += 2) {
        const unsigned in = image[i] | (image[i + 1] << 8), out = decoded[i] | (decoded[i + 1] << 8);
        // The limits are in steps of the packed channels: one step for the 5-bit red and blue, two
        // for the finer 6-bit green.
        EXPECT_LE(std::abs(int(in >> 11) - int(out >> 11)), 1) << i;
        EXPECT_LE(std::abs(int((in >> 5) & 63) - int((out >> 5) & 63)), 2) << i;
        EXPECT_LE(std::abs(int(in & 31) - int(out & 31)), 1) << i;
    }
}

// Random headers: whenever the header passes, decoding the size it announces
// stays inside buffers of exactly that size (the sanitizers watch the edges).
TEST(Etc1Fuzz, ValidHeadersNeverLeadOutsideTheirBuffers) {
    std::mt19937 random(42);
    int valid = 0;
    for (int i = 0; i < 4000; ++i) {
        unsigned char header[16];
        // Sizes run from 0 to 69, so empty images and partial blocks are tried as well.
        etc1_pkm_format_header(header, random() % 70, random() % 70);
        Bytes mutated = formats_test::mutate(Bytes(header, header + 16), random);
        // Brings the data back to a full header whatever length the mutation left, since the
        // header functions need all 16 bytes.
        mutated.resize(16, 0);
        if (!etc1_pkm_is_valid(mutated.data())) continue;
        ++valid;
        const unsigned width = etc1_pkm_get_width(mutated.data()), height = etc1_pkm_get_height(mutated.data());
        // Skips images that would only cost time and memory. Both sizes are 16-bit fields, so the
        // product, at most 4294836225, still fits in 32 bits.
        if (width * height > 300 * 300) continue;
        const Bytes blocks = formats_test::randomBytes(etc1_get_encoded_data_size(width, height), random());
        std::vector<unsigned char> out(size_t(width) * height * 3);
        ASSERT_EQ(etc1_decode_image(blocks.data(), out.data(), width, height, 3, width * 3), 0);
    }
    // Without this, the test would pass even if validation rejected every mutated header and
    // nothing was decoded.
    EXPECT_GT(valid, 100);
}

}  // namespace
