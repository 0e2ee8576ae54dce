#include <gtest/gtest.h>

#include <memory>

#include "engine/text/TextTestSupport.h"
#include "foundation/math/Rect.h"
#include "renderer/texture/ContentScaleFactor.h"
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

}  // namespace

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
