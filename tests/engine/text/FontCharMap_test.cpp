#include <gtest/gtest.h>

#include "engine/text/TextTestSupport.h"
#include "platform/FileUtils.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "support/ScratchFolder.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontCharMap.h"

using namespace stage2d;
using text_test::TextGLTest;

class FontCharMapTest : public TextGLTest {
protected:
    void TearDown() override {
        FontAtlasCache::purgeCachedData();
        TextGLTest::TearDown();
    }
    test::ScratchFolder _scratch;
};

TEST_F(FontCharMapTest, CellsHoldConsecutiveCodesInReadingOrder) {
    struct Case {
        int imageWidth, imageHeight, cellWidth, cellHeight;
        float scale;
        char32_t code;
        float u, v, width, height;
        bool defined;
    };
    const Case cases[] = {
        {256, 64, 16, 32, 1, U' ', 0, 0, 16, 32, true},
        {256, 64, 16, 32, 1, U'/', 240, 0, 16, 32, true},   // 47: last of the top row
        {256, 64, 16, 32, 1, U'0', 0, 32, 16, 32, true},    // 48: first of the second
        {256, 64, 16, 32, 1, U'?', 240, 32, 16, 32, true},  // 63: the last cell
        {256, 64, 16, 32, 1, U'@', 0, 0, 0, 0, false},
        {250, 32, 16, 32, 1, U' ' + 14, 224, 0, 16, 32, true},  // 15 whole columns
        {250, 32, 16, 32, 1, U' ' + 15, 0, 0, 0, 0, false},
        {256, 64, 16, 32, 2, U'0', 0, 16, 8, 16, true},  // points at scale 2
    };
    for (const Case& c : cases) {
        const std::string image = _scratch.file("map" + std::to_string(c.imageWidth) + ".png");
        text_test::writePng(image, c.imageWidth, c.imageHeight);
        const float scale = c.scale;
        setContentScaleFactorSource(scale == 2 ? +[] { return 2.0f; } : nullptr);
        FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(image, c.cellWidth, c.cellHeight, 32);
        ASSERT_NE(atlas, nullptr);
        EXPECT_FLOAT_EQ(atlas->getLineHeight(), static_cast<float>(c.cellHeight));
        FontLetterDefinition d;
        EXPECT_EQ(atlas->getLetterDefinition(c.code, d), c.defined) << static_cast<uint32_t>(c.code);
        if (c.defined) {
            EXPECT_FLOAT_EQ(d.U, c.u);
            EXPECT_FLOAT_EQ(d.V, c.v);
            EXPECT_FLOAT_EQ(d.width, c.width);
            EXPECT_FLOAT_EQ(d.height, c.height);
            EXPECT_EQ(d.xAdvance, c.cellWidth);
        }
        int count = -7;
        EXPECT_EQ(atlas->getFont()->getHorizontalKerningForTextUTF32(U"12", count), nullptr);
        EXPECT_EQ(count, -7);
        FontAtlasCache::releaseFontAtlas(atlas);
        setContentScaleFactorSource(nullptr);
    }
}

TEST_F(FontCharMapTest, PropertyListNamesAnImageBesideIt) {
    _scratch.makeFolder("fonts");
    text_test::writePng(_scratch.file("fonts/digits.png"), 160, 20);
    ValueMap dict;
    dict["textureFilename"] = Value("digits.png");
    dict["itemWidth"] = Value(16);
    dict["itemHeight"] = Value(20);
    dict["firstChar"] = Value(48);
    const std::string plist = _scratch.file("fonts/digits.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(dict, plist));
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plist);
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition nine;
    ASSERT_TRUE(atlas->getLetterDefinition(U'9', nine));
    EXPECT_FLOAT_EQ(nine.U, 144);
    FontAtlasCache::releaseFontAtlas(atlas);

    // A list naming a missing image, and a missing list, give nothing.
    dict["textureFilename"] = Value("absent.png");
    const std::string broken = _scratch.file("fonts/broken.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(dict, broken));
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(broken), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(_scratch.file("none.plist")), nullptr);
}

TEST_F(FontCharMapTest, TextureAndFileRequestsNeverShareAnAtlas) {
    const std::string image = _scratch.file("grid.png");
    text_test::writePng(image, 64, 16);
    FontAtlas* fromFile = FontAtlasCache::getFontAtlasCharMap(image, 16, 16, 65);
    ASSERT_NE(fromFile, nullptr);
    FontAtlas* fromTexture = FontAtlasCache::getFontAtlasCharMap(fromFile->getTexture(0), 16, 16, 65);
    ASSERT_NE(fromTexture, nullptr);
    EXPECT_NE(fromFile, fromTexture);
    EXPECT_EQ(fromTexture->getTexture(0), fromFile->getTexture(0));
    FontAtlasCache::releaseFontAtlas(fromFile);
    FontAtlasCache::releaseFontAtlas(fromTexture);
}
