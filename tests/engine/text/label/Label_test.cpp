// The label's model: defaults, creation and its failures, text storage, the
// setters' rules, and the connection of the font caches to the director.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/label/LabelTestSupport.h"
#include "core/base/EventCustom.h"
#include "core/base/EventListenerCustom.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/atlas/TextureAtlas.h"
#include "scene/draw/DrawNode.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/director/DirectorStatistics.h"
#include "scene/director/EventDispatcher.h"
#include "support/ScratchFolder.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontFNT.h"
#include "text/font/FontFreeType.h"
#include "text/label/Label.h"
#include "text/label/LabelAtlas.h"
#include "text/label/TextDirectorLink.h"

namespace stage2d {
namespace {

using label_test::kMonoFont;
using text_test::kCjkFont;
using text_test::kLatinFont;

class LabelModelTest : public label_test::LabelGLTest {};

TEST_F(LabelModelTest, NewLabelHasTheDefaultsAndItsDescriptionEndsInItsText) {
    Label* label = Label::create();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_EQ(label->getTextColor(), Color4B(255, 255, 255, 255));
    EXPECT_EQ(label->getEffectColor(), Color4F(0, 0, 0, 1));
    EXPECT_TRUE(label->isWrapEnabled());
    EXPECT_EQ(label->getOverflow(), Label::Overflow::NONE);
    EXPECT_EQ(label->getBMFontSize(), -1.0f);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);

    label->setTag(5);
    label->setString("Hi");
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 5, Label = >Hi");
}

TEST_F(LabelModelTest, TrueTypeCreationFailsForMissingFilesAndForFilesThatAreNoFont) {
    test::ScratchFolder folder;
    const std::string notAFont = folder.write("plain.ttf", "these bytes are no font");
    EXPECT_EQ(Label::createWithTTF("x", folder.file("missing.ttf"), 12), nullptr);
    // The file exists but its atlas cannot be made: that is a failure too, not
    // an empty label that reports success.
    EXPECT_EQ(Label::createWithTTF("x", notAFont, 12), nullptr);
    EXPECT_EQ(Label::createWithTTF(TTFConfig(notAFont, 12), "x"), nullptr);
    auto* label = new Label();
    EXPECT_FALSE(label->initWithTTF("x", notAFont, 12));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    label->release();

    Label* good = Label::createWithTTF("x", kLatinFont, 12);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->getLabelType(), Label::LabelType::TTF);
    EXPECT_NE(good->getFontAtlas(), nullptr);
    Label* fromConfig = Label::createWithTTF(TTFConfig(kLatinFont, 12), "x");
    ASSERT_NE(fromConfig, nullptr);
    EXPECT_EQ(fromConfig->getHorizontalAlignment(), TextHAlignment::CENTER);
}

TEST_F(LabelModelTest, CreateChoosesTrueTypeForAnExistingFileAndTheSystemFontOtherwise) {
    Label* ttf = Label::create("a", kLatinFont, 14);
    ASSERT_NE(ttf, nullptr);
    EXPECT_EQ(ttf->getLabelType(), Label::LabelType::TTF);
    Label* system = Label::create("a", "Arial", 14, Size(30, 20), TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(system->getSystemFontName(), "Arial");
    EXPECT_EQ(system->getDimensions(), Size(30, 20));
    EXPECT_EQ(system->getHorizontalAlignment(), TextHAlignment::RIGHT);
    EXPECT_EQ(system->getVerticalAlignment(), TextVAlignment::BOTTOM);
}

TEST_F(LabelModelTest, InvalidUtf8IsStoredButTheLaidOutTextStays) {
    Label* label = Label::createWithTTF("abc", kLatinFont, 12);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringLength(), 3);
    const std::string invalid = "x\xC3";
    label->setString(invalid);
    EXPECT_EQ(label->getString(), invalid);
    EXPECT_EQ(label->getStringLength(), 3);
    label->getContentSize();
    EXPECT_EQ(label->getStringLength(), 3);
    EXPECT_TRUE(label->getLetterLayouts()[2].valid);
}

TEST_F(LabelModelTest, SettersFollowTheirRules) {
    Label* label = Label::createWithTTF("abc", kLatinFont, 12);
    ASSERT_NE(label, nullptr);
    // A fixed width is the wrap width.
    label->setDimensions(50, 0);
    label->setMaxLineWidth(10);
    EXPECT_EQ(label->getMaxLineWidth(), 50);
    // Resizing by height takes the height as 0 and keeps wrapping on.
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    label->setDimensions(50, 30);
    EXPECT_EQ(label->getDimensions(), Size(50, 0));
    label->enableWrap(false);
    EXPECT_TRUE(label->isWrapEnabled());

    Label* system = Label::createWithSystemFont("a\nb\n", "Arial", 12);
    ASSERT_NE(system, nullptr);
    system->setAdditionalKerning(3);
    EXPECT_EQ(system->getAdditionalKerning(), 0);
    // A trailing newline adds no line.
    EXPECT_EQ(system->getStringNumLines(), 2);

    test::ScratchFolder folder;
    const std::string image = folder.file("map.png");
    text_test::writePng(image, 64, 32);
    Label* charMap = Label::createWithCharMap(image, 16, 16, '0');
    ASSERT_NE(charMap, nullptr);
    charMap->setOverflow(Label::Overflow::SHRINK);
    EXPECT_EQ(charMap->getOverflow(), Label::Overflow::NONE);
    EXPECT_EQ(Label::createWithCharMap(folder.file("none.png"), 16, 16, '0'), nullptr);
    EXPECT_EQ(Label::createWithCharMap(static_cast<Texture2D*>(nullptr), 16, 16, '0'), nullptr);
}

TEST_F(LabelModelTest, AFailedFontSourceResetsTheLabel) {
    Label* label = Label::createWithTTF("abc", kLatinFont, 12);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(1, 2, 3, 4));
    label->setDimensions(40, 40);
    EXPECT_FALSE(label->setBMFontFilePath("/no/such/font.fnt"));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getTextColor(), Color4B(255, 255, 255, 255));
    EXPECT_EQ(label->getDimensions(), Size::ZERO);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
}

// The underline's draw node leaves the label from disableEffect and from the
// reset of a failed font; its exit handler asking for either again finds the
// underline gone instead of removing it a second time.
TEST_F(LabelModelTest, TakingTheUnderlineAwayFromItsOwnExitHandlerRemovesItOnce) {
    const std::vector<std::pair<const char*, std::function<void(Label*)>>> removals = {
        {"underline", [](Label* label) { label->disableEffect(LabelEffect::UNDERLINE); }},
        {"strike-through", [](Label* label) { label->disableEffect(LabelEffect::STRIKETHROUGH); }},
        {"all", [](Label* label) { label->disableEffect(LabelEffect::ALL); }},
        {"missing font", [](Label* label) { EXPECT_FALSE(label->setBMFontFilePath("/no/such/font.fnt")); }},
    };
    for (const auto& [outerName, outer] : removals) {
        for (const auto& [innerName, inner] : removals) {
            SCOPED_TRACE(std::string(outerName) + " from " + innerName);
            Label* label = Label::createWithTTF("abc", kLatinFont, 12);
            ASSERT_NE(label, nullptr);
            label->retain();
            label->enableStrikethrough();
            DrawNode* lines = label->getUnderlineNode();
            ASSERT_NE(lines, nullptr);
            lines->retain();
            PoolManager::getInstance()->getCurrentPool()->clear();
            label->onEnter();
            lines->setOnExitCallback([label, &inner] { inner(label); });
            outer(label);
            EXPECT_EQ(label->getUnderlineNode(), nullptr);
            EXPECT_EQ(lines->getParent(), nullptr);
            EXPECT_EQ(lines->getReferenceCount(), 1);
            EXPECT_TRUE(label->getChildren().empty());
            label->onExit();
            label->release();
            lines->release();
        }
    }
}

TEST_F(LabelModelTest, ChineseTextGetsGlyphsFromTheCjkFont) {
    const std::string text = "楚河 漢界 帥將車馬炮相象仕士兵卒";
    Label* label = Label::createWithTTF(text, kCjkFont, 24);
    ASSERT_NE(label, nullptr);
    const Size size = label->getContentSize();
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    const auto& letters = label->getLetterLayouts();
    int drawn = 0;
    for (int i = 0; i < label->getStringLength(); ++i) {
        if (letters[i].utf32Char == U' ') continue;
        EXPECT_TRUE(letters[i].valid) << i;
        ++drawn;
    }
    ssize_t quads = 0;
    for (TextureAtlas* page : label->getPageAtlases()) quads += page->getTotalQuads();
    EXPECT_EQ(quads, drawn);
}

TEST_F(LabelModelTest, TheDirectorsPurgeEmptiesTheAtlasCacheAndLabelsComeBackWithFreshAtlases) {
    Label* label = Label::createWithTTF("abc", kMonoFont, 17);
    ASSERT_NE(label, nullptr);
    label->retain();
    label->getContentSize();
    ASSERT_NE(label->getFontAtlas(), nullptr);

    Director::getInstance()->purgeCachedData();
    // The label received the purge and reset events through the director's
    // dispatcher and holds an atlas again.
    ASSERT_NE(label->getFontAtlas(), nullptr);
    label->getContentSize();
    ssize_t quads = 0;
    for (TextureAtlas* page : label->getPageAtlases()) quads += page->getTotalQuads();
    EXPECT_EQ(quads, 3);
    // New requests no longer share the purged entries.
    Label* other = Label::createWithTTF("abc", kMonoFont, 17);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getFontAtlas(), label->getFontAtlas());
    label->release();
}

// A bitmap font whose description file says its line height.
std::string bitmapFontDescription(int lineHeight) {
    return "info face=\"Test\" size=32\n"
           "common lineHeight=" +
           std::to_string(lineHeight) +
           " base=30 scaleW=64 scaleH=64 pages=1\n"
           "page id=0 file=\"page.png\"\n"
           "chars count=1\n"
           "char id=65 x=0 y=0 width=20 height=24 xoffset=0 yoffset=0 xadvance=21 page=0 chnl=15\n";
}

// The director's purge drops the bitmap-font descriptions before the atlas
// cache: a description rewritten on disk gives its new metrics to the atlases
// made again when the purge tells the labels, and to every later one.
TEST_F(LabelModelTest, TheDirectorsPurgeDropsBitmapFontDescriptionsBeforeTheAtlases) {
    connectTextToDirector();
    test::ScratchFolder folder;
    text_test::writePng(folder.file("page.png"), 64, 64);
    const std::string fnt = folder.write("font.fnt", bitmapFontDescription(40));
    FontAtlas* before = FontAtlasCache::getFontAtlasFNT(fnt);
    ASSERT_NE(before, nullptr);
    EXPECT_FLOAT_EQ(before->getLineHeight(), 40);
    FontAtlasCache::releaseFontAtlas(before);
    // A TrueType label: its atlas tells the purge through the director's dispatcher.
    Label* label = Label::createWithTTF("abc", kMonoFont, 17);
    ASSERT_NE(label, nullptr);
    label->retain();
    folder.write("font.fnt", bitmapFontDescription(52));

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    const bool enabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    std::vector<int> heightsAtTheAtlasPurge;
    EventListenerCustom* listener = dispatcher->addCustomEventListener(FontAtlas::kPurgeEvent, [&](EventCustom*) {
        heightsAtTheAtlasPurge.push_back(FontFNT::loadFNTConfiguration(fnt)->_commonHeight);
    });
    Director::getInstance()->purgeCachedData();
    dispatcher->removeEventListener(listener);
    dispatcher->setEnabled(enabled);
    ASSERT_FALSE(heightsAtTheAtlasPurge.empty());
    for (const int height : heightsAtTheAtlasPurge) EXPECT_EQ(height, 52);

    FontAtlas* after = FontAtlasCache::getFontAtlasFNT(fnt);
    ASSERT_NE(after, nullptr);
    EXPECT_FLOAT_EQ(after->getLineHeight(), 52);
    FontAtlasCache::releaseFontAtlas(after);
    label->release();
    FontAtlasCache::purgeCachedData();
    FontFNT::purgeCachedData();
}

// The director's reset (a restart here) drops the descriptions and the
// atlases as the purge does, and lets FreeType go last: its font files are
// no longer shared, and the next font starts it again.
TEST_F(LabelModelTest, TheDirectorsResetDropsTheTextCachesAndLetsFreeTypeGo) {
    connectTextToDirector();
    test::ScratchFolder folder;
    text_test::writePng(folder.file("page.png"), 64, 64);
    const std::string fnt = folder.write("font.fnt", bitmapFontDescription(40));
    ASSERT_EQ(FontFNT::loadFNTConfiguration(fnt)->_commonHeight, 40);
    Label* label = Label::createWithTTF("abc", kMonoFont, 17);
    ASSERT_NE(label, nullptr);
    label->retain();
    FontAtlas* atlas = label->getFontAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_GE(FontFreeType::cachedFontDataCount(), 1u);
    folder.write("font.fnt", bitmapFontDescription(52));

    Director::getInstance()->restart();
    Director::getInstance()->mainLoop();
    EXPECT_EQ(FontFreeType::cachedFontDataCount(), 0u);  // shut down, though the label keeps its font
    EXPECT_EQ(FontAtlasCache::size(), 0u);
    EXPECT_EQ(FontFNT::loadFNTConfiguration(fnt)->_commonHeight, 52);
    // A font made after the reset starts FreeType again and draws.
    Label* fresh = Label::createWithTTF("abc", kMonoFont, 17);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->getFontAtlas(), atlas);
    EXPECT_GT(fresh->getContentSize().width, 0);
    label->release();
    FontAtlasCache::purgeCachedData();
    FontFNT::purgeCachedData();
}

// A listener of the purge event lets go of the labels (a script removing
// them from the scene): their atlases go when the purge is done with them,
// and the cache ends empty.
TEST_F(LabelModelTest, LabelsALabelPurgeListenerLetsGoGiveTheirAtlasesBackSafely) {
    static std::vector<Label*> labels;
    labels.clear();
    for (float size : {15.0f, 16.0f, 18.0f}) {
        Label* label = Label::createWithTTF("abc", kMonoFont, size);
        ASSERT_NE(label, nullptr);
        label->retain();
        label->getContentSize();
        labels.push_back(label);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    auto* listener = EventListenerCustom::create(FontAtlas::kPurgeEvent, [](EventCustom*) {
        for (Label* label : labels) label->release();
        labels.clear();
    });
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    Director::getInstance()->purgeCachedData();
    dispatcher->removeEventListener(listener);
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}

TEST_F(LabelModelTest, TheDirectorsStatisticsDrawWithLabelAtlases) {
    connectTextToDirector();
    test::ScratchFolder folder;
    const std::string image = folder.file("glyphs.png");
    text_test::writePng(image, 120, 32);
    Texture2D* glyphs = Director::getInstance()->getTextureCache()->addImage(image);
    ASSERT_NE(glyphs, nullptr);
    const StatisticsLabelHooks& hooks = getStatisticsLabelHooks();
    ASSERT_TRUE(hooks.create && hooks.setString);
    Node* made = hooks.create("12.5", glyphs, 12, 32, '.');
    auto* label = dynamic_cast<LabelAtlas*>(made);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "12.5");
    EXPECT_EQ(label->getContentSize(), Size(48, 32));
    hooks.setString(made, "7");
    EXPECT_EQ(label->getString(), "7");
    EXPECT_EQ(label->getQuadsToDraw(), 1);
}

// A script may give a label another event dispatcher, or none: its font
// atlas listeners stayed registered where they were, and the next purge or
// reset of the atlases called the freed label.
TEST_F(LabelModelTest, ItsAtlasListenersGoWithTheLabelWhateverDispatcherItWasGiven) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    const auto listened = [dispatcher] {
        return dispatcher->hasEventListener(FontAtlas::kPurgeEvent) ||
               dispatcher->hasEventListener(FontAtlas::kResetEvent);
    };
    ASSERT_FALSE(listened()) << "no label lives yet";
    const bool enabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    for (EventDispatcher* given : {static_cast<EventDispatcher*>(nullptr), new EventDispatcher()}) {
        Label* label = Label::create();
        label->retain();
        label->setEventDispatcher(given);
        if (given) given->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        label->release();
        EXPECT_FALSE(listened());
        dispatcher->dispatchCustomEvent(FontAtlas::kPurgeEvent, nullptr);
        dispatcher->dispatchCustomEvent(FontAtlas::kResetEvent, nullptr);
    }
    dispatcher->setEnabled(enabled);
}

}  // namespace
}  // namespace stage2d
