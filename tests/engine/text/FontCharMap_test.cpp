/*
 * Checks how grid images become character atlases: which cell each code gets, how a property list
 * describes a grid, and when a request yields nothing. The tests write a small PNG into the
 * fixture's scratch folder, ask FontAtlasCache for an atlas by image, list or texture, and compare
 * the letter definitions with positions worked out by hand. Atlases obtained are released in the
 * test that requested them. The scale source and the log relay are process-wide hooks, set before
 * the request they affect and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/text/TextTestSupport.h"
#include "foundation/base/Log.h"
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
        // Purging comes first, while what the base fixture set up still stands. It also empties
        // the cache after a test that a fatal assertion stopped before its release.
        FontAtlasCache::purgeCachedData();
        TextGLTest::TearDown();
    }
    // gtest builds a new fixture object for each test, so the folder outlives TearDown but is not
    // shared between tests.
    test::ScratchFolder _scratch;
};

TEST_F(FontCharMapTest, CellsHoldConsecutiveCodesInReadingOrder) {
    struct Case {
        int imageWidth, imageHeight, cellWidth, cellHeight;
        float scale;
        char32_t code;
        // Expected cell in points. These four are compared only when defined is true.
        float u, v, width, height;
        bool defined;
    };
    // A code's cell index is the code minus 32, the first character requested below. In the
    // 256-pixel image a row has 256 / 16 = 16 cells, so '?' (63) has index 31: row 1, column 15,
    // at u = 240, v = 32.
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
        // The scale must be in place before the atlas is requested, because the definitions come
        // out in points. The plus turns the lambda into a function pointer, giving both arms of
        // the conditional a common type.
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
            // Advance and line height keep the requested cell size at either scale: at scale 2 the
            // cell is 8 points wide but still advances 16.
            EXPECT_EQ(d.xAdvance, c.cellWidth);
        }
        // The odd starting value shows that a null result also leaves count untouched.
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
    // '9' is 57, nine cells after 48, so it starts at 9 * 16 = 144.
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
    // The first atlas is still held, so its texture is alive here and the two pointers compared
    // below belong to atlases that exist together.
    FontAtlas* fromTexture = FontAtlasCache::getFontAtlasCharMap(fromFile->getTexture(0), 16, 16, 65);
    ASSERT_NE(fromTexture, nullptr);
    EXPECT_NE(fromFile, fromTexture);
    EXPECT_EQ(fromTexture->getTexture(0), fromFile->getTexture(0));
    FontAtlasCache::releaseFontAtlas(fromFile);
    FontAtlasCache::releaseFontAtlas(fromTexture);
}

TEST_F(FontCharMapTest, CodesCountOnPastTheTopOfInt) {
    // Four cells in one row; the codes go on past 2147483647 in 32-bit
    // wrap-around instead of overflowing, from a request and from a list.
    const std::string image = _scratch.file("row.png");
    text_test::writePng(image, 64, 16);
    ValueMap dict;
    dict["textureFilename"] = Value("row.png");
    dict["itemWidth"] = Value(16);
    dict["itemHeight"] = Value(16);
    dict["firstChar"] = Value(2147483646);
    const std::string plist = _scratch.file("row.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(dict, plist));

    FontAtlas* requested = FontAtlasCache::getFontAtlasCharMap(image, 16, 16, 2147483646);
    FontAtlas* listed = FontAtlasCache::getFontAtlasCharMap(plist);
    for (FontAtlas* atlas : {requested, listed}) {
        ASSERT_NE(atlas, nullptr);
        // 2147483646 is 0x7FFFFFFE, so the third of the 64 / 16 = 4 cells is the first past the
        // top of int.
        const char32_t codes[] = {0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001};
        for (int cell = 0; cell < 4; ++cell) {
            FontLetterDefinition d;
            ASSERT_TRUE(atlas->getLetterDefinition(codes[cell], d)) << cell;
            EXPECT_FLOAT_EQ(d.U, 16.0f * static_cast<float>(cell));
        }
        EXPECT_EQ(atlas->getLetterDefinitions().size(), 4u);
        FontAtlasCache::releaseFontAtlas(atlas);
    }
}

TEST_F(FontCharMapTest, AGridPastTheCellBoundIsRefusedWithOneLogLine) {
    // Static because a lambda passed as a plain function pointer cannot capture a local; cleared
    // because it would keep its text if the test ran again.
    static std::string logged;
    logged.clear();
    setLogRelay([](const char* line) { logged += line; });  // each line ends in a line feed
    // 256 x 256 cells of one pixel: at the bound. One more column: past it.
    const std::string atBound = _scratch.file("bound.png");
    text_test::writePng(atBound, 256, 256);
    const std::string past = _scratch.file("past.png");
    text_test::writePng(past, 257, 256);

    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(atBound, 1, 1, 0);
    ASSERT_NE(atlas, nullptr);
    // 256 * 256 = 65536 cells, each with its own definition, and nothing logged.
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 65536u);
    EXPECT_EQ(logged, "");
    FontAtlasCache::releaseFontAtlas(atlas);

    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(past, 1, 1, 0), nullptr);
    setLogRelay(nullptr);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find("257 x 256 cells"), std::string::npos) << logged;
    // The refused grid left no entry behind, and the accepted one went with its release.
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}
