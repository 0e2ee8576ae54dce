#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/TextTestSupport.h"
#include "support/ScratchFolder.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontFreeType.h"
#include "text/font/TextServices.h"

using namespace stage2d;
using text_test::kLatinFont;
using text_test::TextGLTest;

class FontAtlasCacheTest : public TextGLTest {
protected:
    void TearDown() override {
        FontAtlasCache::purgeCachedData();
        TextGLTest::TearDown();
    }
};

TEST_F(FontAtlasCacheTest, RequestsShareAtlasesByTheirKeys) {
    struct Case {
        TTFConfig first, second;
        bool shared;
    };
    const Case cases[] = {
        {TTFConfig(kLatinFont, 12.001f), TTFConfig(kLatinFont, 12.004f), true},
        {TTFConfig(kLatinFont, 12.0f), TTFConfig(kLatinFont, 13.0f), false},
        {TTFConfig(kLatinFont, 12, GlyphCollection::DYNAMIC, nullptr, true, 2),
         TTFConfig(kLatinFont, 12, GlyphCollection::DYNAMIC, nullptr, false, 2), true},
        {TTFConfig(kLatinFont, 12, GlyphCollection::DYNAMIC, nullptr, true, 0),
         TTFConfig(kLatinFont, 12, GlyphCollection::DYNAMIC, nullptr, false, 0), false},
    };
    for (const Case& c : cases) {
        FontAtlas* first = FontAtlasCache::getFontAtlasTTF(&c.first);
        FontAtlas* second = FontAtlasCache::getFontAtlasTTF(&c.second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first == second, c.shared) << FontAtlasCache::keyForTTF(c.first);
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
    }
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}

TEST_F(FontAtlasCacheTest, ReleasingCountsHoldersAndRefusesStrangers) {
    const TTFConfig config(kLatinFont, 18);
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&config), atlas);
    EXPECT_EQ(atlas->getReferenceCount(), 2u);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::size(), 1u);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::size(), 0u);

    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
    // An atlas the cache never handed out keeps its count.
    FontFreeType* font = FontFreeType::create(kLatinFont, 18, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(font, nullptr);
    FontAtlas* stranger = font->createFontAtlas();
    text_test::drainPool();
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(stranger));
    EXPECT_EQ(stranger->getReferenceCount(), 1u);
    stranger->release();

    // An empty name matches every key; a font that cannot be made is not stored.
    FontAtlasCache::getFontAtlasTTF(&config);
    FontAtlasCache::unloadFontAtlasTTF("");
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    const TTFConfig missing("/nonexistent.ttf", 12);
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&missing), nullptr);
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}

TEST_F(FontAtlasCacheTest, LongFontPathsKeepWholeKeys) {
    // Two font files whose paths share their first 300 characters.
    test::ScratchFolder scratch;
    std::string folder(200, 'f');
    std::string deeper(120, 'g');
    const std::string dir = scratch.makeFolder(folder + "/" + deeper);
    const std::string firstPath = dir + "/a.ttf";
    const std::string secondPath = dir + "/b.ttf";
    std::filesystem::copy_file(kLatinFont, firstPath);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", secondPath);
    const TTFConfig first(firstPath, 14);
    const TTFConfig second(secondPath, 14);
    FontAtlas* a = FontAtlasCache::getFontAtlasTTF(&first);
    FontAtlas* b = FontAtlasCache::getFontAtlasTTF(&second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(FontAtlasCache::size(), 2u);
    FontAtlasCache::releaseFontAtlas(a);
    FontAtlasCache::releaseFontAtlas(b);
}

TEST_F(FontAtlasCacheTest, AtlasesHeldAcrossAPurgeAreStillGivenBack) {
    static int purgeEvents = 0;
    purgeEvents = 0;
    setFontAtlasEventNotifier(
        [](const std::string& name, FontAtlas*) { purgeEvents += name == FontAtlas::kPurgeEvent ? 1 : 0; });
    const TTFConfig config(kLatinFont, 22);
    FontAtlas* held = FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(held, nullptr);
    FontAtlasCache::purgeCachedData();
    setFontAtlasEventNotifier(nullptr);
    EXPECT_EQ(purgeEvents, 1);
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    // A new request gets a new atlas; the old holder still gives its own back
    // (and the leak checker sees the old atlas go).
    FontAtlas* fresh = FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(held));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(fresh));
}

// A purge listener gives back every atlas (the labels that held them went)
// and may purge again: the purge goes on over atlases it still holds, sends
// each its events, and every atlas goes once its last holder let it go.
TEST_F(FontAtlasCacheTest, AtlasesGivenBackByAPurgeListenerGoAfterThePurge) {
    static std::vector<FontAtlas*> holders;
    static bool purgesAgain = false;
    static std::vector<std::pair<std::string, FontAtlas*>> events;
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "purging again" : "once");
        purgesAgain = again;
        events.clear();
        holders.clear();
        for (float size : {20.0f, 21.0f, 23.0f}) {
            const TTFConfig config(kLatinFont, size);
            holders.push_back(FontAtlasCache::getFontAtlasTTF(&config));
            ASSERT_NE(holders.back(), nullptr);
        }
        setFontAtlasEventNotifier([](const std::string& name, FontAtlas* atlas) {
            events.emplace_back(name, atlas);
            if (name != FontAtlas::kPurgeEvent || holders.empty()) return;
            for (FontAtlas* held : holders) EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(held));
            holders.clear();
            if (purgesAgain) FontAtlasCache::purgeCachedData();
        });
        FontAtlasCache::purgeCachedData();
        setFontAtlasEventNotifier(nullptr);
        EXPECT_EQ(FontAtlasCache::size(), 0u);
        // Every atlas heard its purge and its reset, the nested purge's too.
        EXPECT_EQ(events.size(), again ? 12u : 6u);
        // Nothing was left to give back: each went with its last holder.
        for (const auto& [name, atlas] : events) EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(atlas)) << name;
    }
}
