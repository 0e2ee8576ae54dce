/*
 * Builds compressed texture blocks by hand, runs them through the S3TC, ATC and PVRTC decoders and
 * compares the RGBA output pixel by pixel. Small builders pack colours, alpha values and pixel
 * indices into little-endian blocks, mostly with one value for the whole block so that a single
 * expected colour covers it. Table-driven tests cover the colour and alpha arithmetic. Separate
 * tests use blocks that differ from one another to check where each one lands in the picture.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/renderer/image/ImageFixtures.h"
#include "renderer/image/BlockTextureDecoder.h"
#include "renderer/image/PvrtcDecoder.h"

namespace {

using namespace stage2d;
using image_test::Bytes;
using image_test::putLE16;
using image_test::putLE32;

using Rgba = std::array<int, 4>;

// Expects tightly packed rows of 4 bytes a pixel, so width must be that of the decoded level: in
// an 8 wide level, pixel (4, 0) starts at byte 16.
Rgba pixelAt(const Bytes& out, uint32_t width, uint32_t x, uint32_t y) {
    const unsigned char* p = out.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A colour part: c0, c1 and one index for all 16 pixels.
Bytes colourPart(uint16_t c0, uint16_t c1, uint32_t index) {
    Bytes b(8, 0);
    putLE16(b, 0, c0);
    putLE16(b, 2, c1);
    uint32_t indices = 0;
    // Each pixel takes 2 bits, so index must be 0 to 3. Index 1 fills the word as 0x55555555 and
    // index 2 as 0xAAAAAAAA, and the order of the pixels does not matter.
    for (int i = 0; i < 16; ++i) indices |= index << (2 * i);
    putLE32(b, 4, indices);
    return b;
}

// Two 4-bit alphas share a byte, so nibble must be below 16. The value 8 makes every byte 0x88,
// and the decoder is expected to widen it to 8 * 17 = 136.
Bytes explicitAlpha(uint8_t nibble) {
    Bytes b(8, uint8_t(nibble | nibble << 4));
    return b;
}

Bytes interpolatedAlpha(uint8_t a0, uint8_t a1, uint32_t index) {
    Bytes b(8, 0);
    b[0] = a0, b[1] = a1;
    uint64_t bits = 0;
    // Sixteen 3-bit indices need 48 bits, more than a 32-bit word holds. They are gathered in 64
    // bits and stored low byte first in the six bytes after the two end values.
    for (int i = 0; i < 16; ++i) bits |= uint64_t(index) << (3 * i);
    for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(bits >> (8 * i));
    return b;
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

struct BlockCase {
    const char* name;
    bool atc;
    // None means an 8-byte block of colour only. The other modes take 16 bytes with the alpha part
    // in front, which is the order the cases pass to concat.
    BlockAlphaMode mode;
    Bytes block;
    Rgba expected;  // every pixel of the block
};

TEST(BlockTextureDecoder, OneBlockDecodesToTheFormatsValues) {
    // Full 5-bit red or blue is expected as 248 and full green as 255. The order of the two end
    // values selects the palette: in DXT5, 255 then 0 makes index 7 a seventh, 255 / 7 = 36, while
    // 0 then 255 makes index 2 a fifth, 51, and turns indices 6 and 7 into plain 0 and 255. In the
    // ATC quarter case, red 20 and 8 widen to 160 and 64, and 160 - 64 / 4 = 144.
    const BlockCase cases[] = {
        {"565 white expands", false, BlockAlphaMode::None, colourPart(0xFFFF, 0x0000, 0), {248, 255, 248, 255}},
        {"DXT1 c0 > c1 index 3 is opaque",
         false,
         BlockAlphaMode::None,
         colourPart(0xFFFF, 0x0000, 3),
         {81, 83, 81, 255}},
        {"DXT1 c0 <= c1 index 3 is transparent",
         false,
         BlockAlphaMode::None,
         colourPart(0x0000, 0xFFFF, 3),
         {0, 0, 0, 0}},
        {"DXT1 c0 <= c1 index 2 is the mean",
         false,
         BlockAlphaMode::None,
         colourPart(0x0000, 0xFFFF, 2),
         {124, 127, 124, 255}},
        {"DXT3 nibble F",
         false,
         BlockAlphaMode::Explicit,
         concat(explicitAlpha(0xF), colourPart(0xFFFF, 0, 0)),
         {248, 255, 248, 255}},
        {"DXT3 nibble 8",
         false,
         BlockAlphaMode::Explicit,
         concat(explicitAlpha(0x8), colourPart(0xFFFF, 0, 0)),
         {248, 255, 248, 136}},
        {"DXT5 255..0 index 7",
         false,
         BlockAlphaMode::Interpolated,
         concat(interpolatedAlpha(255, 0, 7), colourPart(0, 0, 0)),
         {0, 0, 0, 36}},
        {"DXT5 0..255 index 7",
         false,
         BlockAlphaMode::Interpolated,
         concat(interpolatedAlpha(0, 255, 7), colourPart(0, 0, 0)),
         {0, 0, 0, 255}},
        {"DXT5 0..255 index 6",
         false,
         BlockAlphaMode::Interpolated,
         concat(interpolatedAlpha(0, 255, 6), colourPart(0, 0, 0)),
         {0, 0, 0, 0}},
        {"DXT5 0..255 index 2",
         false,
         BlockAlphaMode::Interpolated,
         concat(interpolatedAlpha(0, 255, 2), colourPart(0, 0, 0)),
         {0, 0, 0, 51}},
        {"ATC white c0", true, BlockAlphaMode::None, colourPart(0x7FFF, 0, 0), {248, 255, 248, 255}},
        {"ATC c1 fields", true, BlockAlphaMode::None, colourPart(0, 0x001F | (0x3F << 5), 3), {248, 255, 0, 255}},
        {"ATC mode bit index 0 is transparent",
         true,
         BlockAlphaMode::None,
         colourPart(0xFFFF, 0xFFFF, 0),
         {0, 0, 0, 0}},
        {"ATC mode bit index 1 subtracts a quarter",
         true,
         BlockAlphaMode::None,
         colourPart(0x8000 | 20 << 10 | 20, 8 << 11 | 8, 1),
         {144, 4, 144, 255}},
        {"ATC explicit alpha",
         true,
         BlockAlphaMode::Explicit,
         concat(explicitAlpha(0x8), colourPart(0x7FFF, 0, 0)),
         {248, 255, 248, 136}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected colour contains 0xEE, so a pixel the decoder skips fails the comparison.
        Bytes out(4 * 4 * 4, 0xEE);
        if (c.atc) {
            decodeAtcLevel(c.block.data(), out.data(), 4, 4, c.mode);
        } else {
            decodeS3tcLevel(c.block.data(), out.data(), 4, 4, c.mode);
        }
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(out, 4, x, y), c.expected) << x << "," << y;
        }
    }
}

TEST(BlockTextureDecoder, BlocksLandInPlaceAndPartialBlocksStayUntouched) {
    // 8 x 4: two blocks, the second one's pixels take index 1.
    Bytes data = concat(colourPart(0xFFFF, 0x001F, 0), colourPart(0xFFFF, 0x001F, 1));
    Bytes out(8 * 4 * 4, 0);
    decodeS3tcLevel(data.data(), out.data(), 8, 4, BlockAlphaMode::None);
    // (3, 3) is the last pixel of the first block and (4, 0) the first of the second, so both
    // sides of the block border are checked.
    EXPECT_EQ(pixelAt(out, 8, 3, 3), (Rgba{248, 255, 248, 255}));
    EXPECT_EQ(pixelAt(out, 8, 4, 0), (Rgba{0, 0, 248, 255}));

    // A level narrower than a block has no room for its 4 x 4 pixels: a side of 1 gives only 4
    // bytes. The decoder must leave such a buffer as it was.
    for (uint32_t side : {1u, 2u}) {
        Bytes small(side * side * 4, 0);
        decodeS3tcLevel(colourPart(0xFFFF, 0, 0).data(), small.data(), side, side, BlockAlphaMode::None);
        EXPECT_EQ(small, Bytes(side * side * 4, 0));
    }
    // Sizes round up to whole blocks: 1 x 1 still takes one block of 8 bytes, and 5 x 4 takes two
    // blocks of 16.
    EXPECT_EQ(blockLevelSize(1, 1, 8), 8u);
    EXPECT_EQ(blockLevelSize(5, 4, 16), 32u);
}

// A PVRTC block: modulation word, then colour A (bits 0-15, bit 0 the mode)
// and colour B (bits 16-31).
Bytes pvrtcBlock(uint32_t modulation, uint16_t a, uint16_t b) {
    Bytes out(8, 0);
    putLE32(out, 0, modulation);
    putLE32(out, 4, uint32_t(a) | uint32_t(b) << 16);
    return out;
}

Bytes repeat(const Bytes& block, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), block.begin(), block.end());
    return out;
}

// A keeps only four bits for blue because bit 0 is the mode flag. 0x1E sets those four and leaves
// the flag clear for a case to add.
constexpr uint16_t kOpaqueMagenta = 0x8000 | 31 << 10 | 0x1E;  // A: red 31, green 0, blue 31
constexpr uint16_t kOpaqueGreen = 0x8000 | 31 << 5;            // B: green 31

// All four blocks are equal, so blending between neighbouring blocks changes nothing and the
// result depends on the modulation alone. Weight 5 of 8 gives (255 * 3) / 8 = 95 for red and (255
// * 5) / 8 = 159 for green.
TEST(PvrtcDecoder, UniformBlocksDecodeToTheModulatedColours) {
    struct Case {
        const char* name;
        uint32_t side;
        bool twoBit;
        uint32_t modulation;
        bool modeBit;
        Rgba expected;
    } cases[] = {
        {"4-bit, weight 0 gives A", 8, false, 0x00000000, false, {255, 0, 255, 255}},
        {"4-bit, weight 8 gives B", 8, false, 0xFFFFFFFF, false, {0, 255, 0, 255}},
        {"4-bit, weight 5", 8, false, 0xAAAAAAAA, false, {95, 159, 95, 255}},
        {"4-bit 4 x 4 wraps onto the 2 x 2 grid", 4, false, 0xAAAAAAAA, false, {95, 159, 95, 255}},
        {"punch-through value 2 has weight 4 and no alpha", 8, false, 0xAAAAAAAA, true, {127, 127, 127, 0}},
        {"punch-through value 1 has weight 4 and alpha", 8, false, 0x55555555, true, {127, 127, 127, 255}},
        {"2-bit, one bit per pixel set gives B", 8, true, 0xFFFFFFFF, false, {0, 255, 0, 255}},
        {"2-bit, bits clear give A", 8, true, 0x00000000, false, {255, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data =
            repeat(pvrtcBlock(c.modulation, uint16_t(kOpaqueMagenta | (c.modeBit ? 1 : 0)), kOpaqueGreen), 4);
        // Every case needs 2 x 2 blocks, 32 bytes, whatever its side or bit depth, because a level
        // never takes fewer.
        ASSERT_EQ(pvrtcLevelSize(c.side, c.side, c.twoBit), data.size());
        Bytes out(c.side * c.side * 4, 0xEE);
        // The return value follows the pixel count and not the input size: for side 4 it is 8,
        // although the level occupies 32 bytes.
        EXPECT_EQ(decodePvrtcLevel(data.data(), c.side, c.side, out.data(), c.twoBit), int(c.side * c.side / 2));
        for (uint32_t y = 0; y < c.side; ++y) {
            for (uint32_t x = 0; x < c.side; ++x) ASSERT_EQ(pixelAt(out, c.side, x, y), c.expected) << x << "," << y;
        }
    }
}

TEST(PvrtcDecoder, BlocksAreReadInTwiddledOrder) {
    // 16 x 8 pixels: 4 x 2 blocks. Block i in memory has colour A with 5-bit
    // red 4 x i; the pixel at the centre of a block, (4 bx + 2, 4 by + 2),
    // takes that block's A alone.
    Bytes data;
    for (uint16_t i = 0; i < 8; ++i) {
        // Modulation 0 selects A everywhere, and 4 * i reaches at most 28, which fits the 5-bit
        // red field. B is opaque black, so any share of it would darken the red.
        Bytes block = pvrtcBlock(0, uint16_t(0x8000 | (4 * i) << 10), 0x8000);
        data.insert(data.end(), block.begin(), block.end());
    }
    Bytes out(16 * 8 * 4, 0);
    decodePvrtcLevel(data.data(), 16, 8, out.data(), false);
    // Memory index of block (column, row), Morton order on the 2 x 2 squares.
    const int memoryIndex[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    // Five bits widen by repeating the top ones: 4 becomes 32 + 1 = 33 and 28 becomes 224 + 7 =
    // 231.
    const int expandedRed[8] = {0, 33, 66, 99, 132, 165, 198, 231};
    for (uint32_t column = 0; column < 4; ++column) {
        for (uint32_t row = 0; row < 2; ++row) {
            // The row is the lower bit of the memory index: column 2, row 1 is block 4 + 1 = 5,
            // whose red 20 widens to 165.
            EXPECT_EQ(pixelAt(out, 16, 4 * column + 2, 4 * row + 2)[0], expandedRed[memoryIndex[column][row]])
                << column << "," << row;
        }
    }
}

}  // namespace
