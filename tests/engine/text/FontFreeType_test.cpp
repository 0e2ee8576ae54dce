#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/text/TextTestSupport.h"
#include "foundation/base/StringUtils.h"
#include "foundation/math/Rect.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "support/ScratchFolder.h"
#include "text/font/FontFreeType.h"

using namespace stage2d;
using text_test::kCjkFont;
using text_test::kLatinFont;

namespace {

struct Releaser {
    void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, Releaser>;

FontPtr makeFont(const std::string& path, float size, bool distanceField = false, int outline = 0) {
    return FontPtr(FontFreeType::create(path, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline));
}

// The image of 'A' in the bitmap fonts below: 3 pixels wide, 5 rows, levels
// 0 (empty), 1 (faint) and 2 (full, the format's top level).
const int kGlyphLevels[5][3] = {{0, 2, 0}, {2, 0, 2}, {2, 2, 2}, {2, 1, 2}, {2, 0, 2}};

// A one-glyph BDF font of 8 pixels with `bits` bits a pixel: its rows are
// packed and padded to whole bytes, unlike the one-byte-a-pixel rows of an
// outline font's images.
std::string bdfFont(int bits) {
    const int top = (1 << bits) - 1;
    std::string text = "STARTFONT 2.1\nFONT -test-tiny-medium-r-normal--8-80-75-75-c-40-iso10646-1\n";
    text += "SIZE 8 75 75" + (bits > 1 ? " " + std::to_string(bits) : std::string()) + "\n";
    text += "FONTBOUNDINGBOX 3 5 0 0\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\nFONT_ASCENT 7\nFONT_DESCENT 1\n";
    text += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\n";
    text += "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 3 5 0 0\nBITMAP\n";
    for (const auto& row : kGlyphLevels) {
        unsigned packed = 0;
        for (int level : row) {
            packed = (packed << bits) | static_cast<unsigned>(level == 2 ? top : level);
        }
        const int bytes = (3 * bits + 7) / 8;
        packed <<= bytes * 8 - 3 * bits;
        text += StringUtils::format("%0*X\n", bytes * 2, packed);
    }
    return text + "ENDCHAR\nENDFONT\n";
}

}  // namespace

TEST(FontFreeTypeTest, BitmapFontGlyphsBecomeOneByteAPixelWhateverTheirPackedForm) {
    test::ScratchFolder scratch;
    for (int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        const std::string path = scratch.write("tiny" + std::to_string(bits) + ".bdf", bdfFont(bits));
        auto font = makeFont(path, 8);
        ASSERT_TRUE(font);
        long width = 0;
        long height = 0;
        Rect rect;
        int advance = 0;
        const unsigned char* image = font->getGlyphBitmap('A', width, height, rect, advance);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(width, 3);
        ASSERT_EQ(height, 5);
        EXPECT_EQ(advance, 4);
        const int top = (1 << bits) - 1;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int level = kGlyphLevels[y][x];
                const int expected = level == 2 ? 255 : level * 255 / top;
                EXPECT_EQ(image[y * 3 + x], expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST(FontFreeTypeTest, SizesThatAreNotNumbersAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float size : {std::nanf(""), inf, -inf}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(makeFont(kLatinFont, size), nullptr);
    }
    // So is a size the content scale factor takes beyond the float range.
    setContentScaleFactorSource([] { return std::numeric_limits<float>::infinity(); });
    EXPECT_EQ(makeFont(kLatinFont, 12), nullptr);
    setContentScaleFactorSource(nullptr);
    EXPECT_TRUE(makeFont(kLatinFont, 12));
}

TEST(FontFreeTypeTest, FontsOfOneFileShareItsBytesUntilTheLastGoes) {
    FontFreeType::releaseFont(kLatinFont);
    auto small = makeFont(kLatinFont, 12);
    auto large = makeFont(kLatinFont, 20);
    ASSERT_TRUE(small && large);
    EXPECT_TRUE(FontFreeType::isFontDataCached(kLatinFont));
    EXPECT_LT(small->getFontMaxHeight(), large->getFontMaxHeight());
    small.reset();
    EXPECT_TRUE(FontFreeType::isFontDataCached(kLatinFont));
    large.reset();
    EXPECT_FALSE(FontFreeType::isFontDataCached(kLatinFont));
}

TEST(FontFreeTypeTest, ShuttingFreeTypeDownLeavesLiveFontsWorking) {
    auto font = makeFont(kLatinFont, 16);
    ASSERT_TRUE(font);
    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFontDataCached(kLatinFont));
    // The face and its bytes are still the font's: loading a glyph reads them.
    long width = 0;
    long height = 0;
    Rect rect;
    int advance = 0;
    unsigned char* image = font->getGlyphBitmap('W', width, height, rect, advance);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(width, 0);
    EXPECT_GT(advance, 0);
    int sum = 0;
    for (long i = 0; i < width * height; ++i) {
        sum += image[i];
    }
    EXPECT_GT(sum, 0);
    // A new font after the shutdown starts the library again.
    auto another = makeFont(kLatinFont, 16);
    ASSERT_TRUE(another);
    EXPECT_EQ(another->getFontMaxHeight(), font->getFontMaxHeight());
}

TEST(FontFreeTypeTest, UnreadableFontsAreRefused) {
    EXPECT_EQ(makeFont("/nonexistent/font.ttf", 12), nullptr);
    EXPECT_EQ(makeFont("/etc/hostname", 12), nullptr);
}

TEST(FontFreeTypeTest, ContentScaleFactorScalesSizeAndOutline) {
    auto plain = makeFont(kLatinFont, 24);
    setContentScaleFactorSource([] { return 2.0f; });
    auto scaled = makeFont(kLatinFont, 12, false, 1);
    setContentScaleFactorSource(nullptr);
    ASSERT_TRUE(plain && scaled);
    EXPECT_EQ(scaled->getFontMaxHeight(), plain->getFontMaxHeight());
    EXPECT_FLOAT_EQ(scaled->getOutlineSize(), 2.0f);
}

TEST(FontFreeTypeTest, KerningArrayPutsEachPairBeforeItsSecondLetter) {
    auto font = makeFont(kLatinFont, 40);
    ASSERT_TRUE(font);
    int count = -1;
    std::unique_ptr<int[]> kerning(font->getHorizontalKerningForTextUTF32(U"AV", count));
    ASSERT_TRUE(kerning);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kerning[0], 0);
    EXPECT_EQ(kerning[1], font->getHorizontalKerningForChars('A', 'V'));

    std::unique_ptr<int[]> single(font->getHorizontalKerningForTextUTF32(U"A", count));
    ASSERT_TRUE(single);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(single[0], 0);
    EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"", count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(FontFreeTypeTest, OutlinedGlyphsBlendOutlineAndGlyphInTwoChannels) {
    auto plain = makeFont(kLatinFont, 20);
    auto outlined = makeFont(kLatinFont, 20, false, 2);
    ASSERT_TRUE(plain && outlined);
    long pw = 0, ph = 0, ow = 0, oh = 0;
    Rect prect, orect;
    int padv = 0, oadv = 0;
    ASSERT_NE(plain->getGlyphBitmap('O', pw, ph, prect, padv), nullptr);
    unsigned char* blend = outlined->getGlyphBitmap('O', ow, oh, orect, oadv);
    ASSERT_NE(blend, nullptr);
    EXPECT_GE(ow, pw + 2);
    EXPECT_GE(oh, ph + 2);
    EXPECT_EQ(oadv, padv);
    long outlineSum = 0;
    long glyphSum = 0;
    for (long i = 0; i < ow * oh; ++i) {
        outlineSum += blend[i * 2];
        glyphSum += blend[i * 2 + 1];
    }
    EXPECT_GT(outlineSum, glyphSum);
    EXPECT_GT(glyphSum, 0);
    delete[] blend;
}

TEST(FontFreeTypeTest, CjkFontGivesImagesForChineseText) {
    auto font = makeFont(kCjkFont, 24);
    ASSERT_TRUE(font);
    for (char32_t c : std::u32string(U"楚河漢界")) {
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        EXPECT_NE(font->getGlyphBitmap(c, w, h, rect, advance), nullptr);
        EXPECT_GT(w * h, 0) << static_cast<uint32_t>(c);
        EXPECT_GT(advance, 0);
    }
}
