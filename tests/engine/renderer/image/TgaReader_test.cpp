/*
 * Decodes small TGA files built in memory with tgaReadBuffer and checks the status, depth and
 * bytes that come back. Each table row runs through a TgaHolder, which owns the decoded info for
 * one loop turn. A bad file still gives an info object with a status, while a null buffer gives no
 * object, so the tests check the pointer first, then the status, then the pixels.
 */
#include <gtest/gtest.h>

#include "engine/renderer/image/ImageFixtures.h"
#include "renderer/image/TgaReader.h"

namespace {

using namespace stage2d;
using namespace image_test;

// Owns the result of one read. Its destructor frees the info even when a failed ASSERT leaves the
// test early.
struct TgaHolder {
    TgaImageInfo* info;
    explicit TgaHolder(const Bytes& b) : info(tgaReadBuffer(b.data(), b.size())) {}
    ~TgaHolder() { tgaDestroy(info); }
    // Needs a non-null info with status TGA_OK, as it reads imageData. The length follows the
    // current pixelDepth: 2 x 2 at 24 bits gives 12 bytes.
    Bytes pixels() const {
        const size_t n = size_t(info->width) * info->height * (info->pixelDepth / 8);
        return Bytes(info->imageData, info->imageData + n);
    }
};

TEST(TgaReader, ReadsTrueColourGreyAndRunLengthPictures) {
    // Rows stored bottom-up unless descriptor bit 5 is set; BGR on disk.
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        Bytes file;
        Bytes expected;
        uint8_t depth;
    } cases[] = {
        {"24-bit, bit 5 clear keeps row order",
         tgaBytes(2, 24, 2, 2, 0, bgr),
         {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10},
         24},
        {"24-bit, bit 5 set reverses rows",
         tgaBytes(2, 24, 2, 2, 0x20, bgr),
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4},
         24},
        {"32-bit swaps red and blue", tgaBytes(2, 32, 1, 1, 0, {1, 2, 3, 4}), {3, 2, 1, 4}, 32},
        {"8-bit grey", tgaBytes(3, 8, 3, 1, 0, {7, 8, 9}), {7, 8, 9}, 8},
        {"16-bit copied as it is", tgaBytes(2, 16, 1, 1, 0, {0x34, 0x12}), {0x34, 0x12}, 16},
        // A run of three copies of one pixel, then a raw packet of one.
        {"run-length",
         tgaBytes(10, 24, 4, 1, 0, {0x82, 1, 2, 3, 0x00, 4, 5, 6}),
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4},
         24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TgaHolder tga(c.file);
        ASSERT_NE(tga.info, nullptr);
        ASSERT_EQ(tga.info->status, TGA_OK);
        EXPECT_EQ(tga.info->pixelDepth, c.depth);
        EXPECT_EQ(tga.info->flipped, 0);
        EXPECT_EQ(tga.pixels(), c.expected);
    }
}

// The oversized case holds one packet: 0xFF announces a run of 128 pixels, far short of the
// 900,000,000 that 30000 x 30000 needs.
TEST(TgaReader, StatusTellsWhyAPictureWasNotRead) {
    struct Case {
        const char* name;
        Bytes file;
        int32_t status;
    } cases[] = {
        {"17 bytes", Bytes(17, 0), TGA_ERROR_MEMORY},
        {"colour-mapped", tgaBytes(1, 8, 1, 1, 0, {0}), TGA_ERROR_INDEXED_COLOR},
        {"run-length grey", tgaBytes(11, 8, 1, 1, 0, {0, 0}), TGA_ERROR_UNSUPPORTED},
        {"negative width", tgaBytes(2, 24, -1, 1, 0, {1, 2, 3}), TGA_ERROR_UNSUPPORTED},
        {"depth 12", tgaBytes(2, 12, 1, 1, 0, {1, 2}), TGA_ERROR_UNSUPPORTED},
        {"pixels cut short", tgaBytes(2, 24, 2, 1, 0, {1, 2, 3, 4, 5}), TGA_ERROR_READING_FILE},
        // A run-length picture cut short is refused too: a picture with
        // unwritten pixels is not a picture.
        {"run-length cut short", tgaBytes(10, 24, 4, 1, 0, {0x82, 1, 2, 3}), TGA_ERROR_READING_FILE},
        {"run-length larger than its data could hold", tgaBytes(10, 8, 30000, 30000, 0, {0xFF, 1}),
         TGA_ERROR_READING_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TgaHolder tga(c.file);
        ASSERT_NE(tga.info, nullptr);
        EXPECT_EQ(tga.info->status, c.status);
    }
    EXPECT_EQ(tgaReadBuffer(nullptr, 10), nullptr);
    tgaDestroy(nullptr);
}

// The conversion works in place: depth 24 becomes 8 and type 2 becomes 3, so pixels() then returns
// one byte per pixel. The weights add up to 1, which keeps white at 255.
TEST(TgaReader, GreyscaleUsesTheWeightedSum) {
    TgaHolder tga(tgaBytes(2, 24, 2, 1, 0, {50, 200, 100, 255, 255, 255}));  // BGR on disk
    ASSERT_EQ(tga.info->status, TGA_OK);
    tgaToGreyscale(tga.info);
    EXPECT_EQ(tga.info->pixelDepth, 8);
    EXPECT_EQ(tga.info->type, 3);
    // 200 x 0.59 + 100 x 0.30 + 50 x 0.11 = 153.5, truncated.
    EXPECT_EQ(tga.pixels(), (Bytes{153, 255}));
}

}  // namespace
