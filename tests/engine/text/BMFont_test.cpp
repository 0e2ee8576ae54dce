/*
 * Checks that a bitmap font description, written as text or as binary blocks, is read into a
 * BMFontConfiguration, and that FontFNT and FontAtlasCache turn it into glyph positions, shared
 * textures and kerning. The tests build their input at run time in a ScratchFolder, so the
 * expected numbers can be traced back to description() or to bytes put together with put16, put32
 * and block. The configuration tests go through parse() and need no page image. The FontFNTTest
 * cases load through the caches, which live longer than one test and are therefore emptied after
 * each.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/text/TextTestSupport.h"
#include "foundation/base/Log.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "support/ScratchFolder.h"
#include "text/font/BMFontConfiguration.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontFNT.h"

using namespace stage2d;
using text_test::TextGLTest;

namespace {

// A small description: a space, A, V and a code beyond 16 bits; the kerning
// of A then V; no line feed after the last line.
std::string description(const std::string& lineEnd) {
    const char* lines[] = {
        "info face=\"Test\" size=32 bold=0 padding=1,2,3,4 spacing=1,1",
        "common lineHeight=40 base=30 scaleW=256 scaleH=256 pages=1",
        "page id=0 file=\"page.png\"",
        "chars count=4",
        "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15",
        "char id=65 x=64 y=10 width=20 height=24 xoffset=1 yoffset=-2 xadvance=21 page=0 chnl=15",
        "char id=86 x=90 y=10 width=22 height=24 xoffset=0 yoffset=3 xadvance=20 page=0 chnl=15",
        "char id=70000 x=120 y=10 width=10 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15",
        "kernings count=1",
        "kerning first=65 second=86 amount=-3",
    };
    std::string text;
    // The separator goes between lines only: ten lines get nine, so the kerning line ends with the
    // file and shows whether a parser needs a final line feed.
    for (size_t i = 0; i < std::size(lines); ++i) {
        text += lines[i];
        if (i + 1 < std::size(lines)) {
            text += lineEnd;
        }
    }
    return text;
}

// Appends the low 16 bits, low byte first. A negative value comes out in two's complement: -2
// gives FE FF.
void put16(std::vector<unsigned char>& out, int value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}
// Writes the low half before the high half, so the four bytes are little-endian as well: 70000
// (0x11170) becomes 70 11 01 00.
void put32(std::vector<unsigned char>& out, uint32_t value) {
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>(value >> 16));
}
// One block is a type byte, a 32-bit length and the body. The length counts the body alone, not
// these five leading bytes.
void block(std::vector<unsigned char>& out, unsigned char type, const std::vector<unsigned char>& body) {
    out.push_back(type);
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Configurations are reference counted, so the smart pointer gives its reference back through
// release() instead of deleting the object.
struct ConfigReleaser {
    void operator()(BMFontConfiguration* c) const { c->release(); }
};
using ConfigPtr = std::unique_ptr<BMFontConfiguration, ConfigReleaser>;

// Returns null when the file can't be read as a description. The half-built configuration is
// released first, so a failed parse leaves nothing for the caller to free.
ConfigPtr parse(const std::string& path) {
    auto* config = new BMFontConfiguration();
    if (!config->initWithFNTfile(path)) {
        config->release();
        return nullptr;
    }
    return ConfigPtr(config);
}

}  // namespace

TEST(BMFontConfigurationTest, TextFormReadsEveryLineKindWithEitherLineEnd) {
    test::ScratchFolder scratch;
    // Both passes write the same path, so the second one reads a replaced file. Each gets a fresh
    // configuration from parse().
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        const std::string path = scratch.write("font.fnt", description(lineEnd));
        ConfigPtr config = parse(path);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->_fontSize, 32);
        EXPECT_EQ(config->_commonHeight, 40);
        EXPECT_EQ(config->_padding.top, 1);
        EXPECT_EQ(config->_padding.left, 4);
        // The page name is joined to the folder of the description. The picture itself is not
        // written in this test, so parsing doesn't depend on it.
        EXPECT_EQ(config->getAtlasName(), scratch.file("page.png"));
        EXPECT_EQ(*config->getCharacterSet(), (std::set<unsigned>{32, 65, 86, 70000}));
        const BMFontDef& space = config->_fontDefDictionary.at(32);
        EXPECT_EQ(space.xAdvance, 8);
        EXPECT_EQ(space.rect.size.width, 0);
        const BMFontDef& a = config->_fontDefDictionary.at(65);
        EXPECT_TRUE(a.rect.equals(Rect(64, 10, 20, 24)));
        EXPECT_EQ(a.yOffset, -2);
        // The last line has no line feed and is read all the same.
        EXPECT_EQ(config->kerningFor(65, 86), -3);
        // Pairs are ordered: A then V has an amount, V then A has none and reads as 0.
        EXPECT_EQ(config->kerningFor(86, 65), 0);
    }
}

TEST(BMFontConfigurationTest, AKeyMissingFromItsLineLeavesOnlyItsOwnField) {
    test::ScratchFolder scratch;
    const std::string text =
        "char id=65 x=1 y=2 width=3 height=4 xadvance=8 page=0 chnl=15\n"
        "char id=66 width=5 height=6 xoffset=-1 yoffset=2 xadvance=9\n"
        "char id=67 x=7 y=8 width=9 height=10 xoffset=3 yoffset=4\n"
        "kerning first=65 amount=-4\n"
        "kerning first=66 second=67\n";
    ConfigPtr config = parse(scratch.write("sparse.fnt", text));
    ASSERT_TRUE(config);
    // What each sparse line should give, with 0 for a missing key: id 66 has no x or y, so its
    // rectangle is (0, 0, 5, 6).
    struct Expected {
        unsigned id;
        Rect rect;
        int xOffset, yOffset, xAdvance;
    };
    for (const Expected& e : {Expected{65, Rect(1, 2, 3, 4), 0, 0, 8}, Expected{66, Rect(0, 0, 5, 6), -1, 2, 9},
                              Expected{67, Rect(7, 8, 9, 10), 3, 4, 0}}) {
        SCOPED_TRACE(e.id);
        const BMFontDef& def = config->_fontDefDictionary.at(static_cast<int>(e.id));
        EXPECT_TRUE(def.rect.equals(e.rect));
        EXPECT_EQ(def.xOffset, e.xOffset);
        EXPECT_EQ(def.yOffset, e.yOffset);
        EXPECT_EQ(def.xAdvance, e.xAdvance);
    }
    // The pair without a second code keeps its amount under second code 0.
    EXPECT_EQ(config->kerningFor(65, 0), -4);
    EXPECT_EQ(config->kerningFor(66, 67), 0);
    // kerningFor gives 0 both for an unknown pair and for a stored 0. The size shows that the pair
    // without an amount was stored too.
    EXPECT_EQ(config->_kerningDictionary.size(), 2u);
}

TEST(BMFontConfigurationTest, BinaryFormReadsItsBlocks) {
    test::ScratchFolder scratch;
    std::vector<unsigned char> bytes = {'B', 'M', 'F', 3};
    std::vector<unsigned char> info(14, 0);
    // The font size is a signed 16-bit number at the start of the block: -12 is F4 FF. Bytes 7 and
    // 10 are read back below as the top and left padding.
    info[0] = static_cast<unsigned char>(-12 & 0xFF);
    info[1] = 0xFF;
    info[7] = 5;
    info[10] = 6;
    info.push_back(0);
    block(bytes, 1, info);
    std::vector<unsigned char> common;
    put16(common, 33);
    common.resize(15, 0);
    block(bytes, 2, common);
    // Two names, each ended by a zero byte. sizeof also counts the literal's own final zero, which
    // ends the second name; the first name becomes the atlas name.
    const char pages[] = "page.png\0other.png";
    block(bytes, 3, std::vector<unsigned char>(pages, pages + sizeof pages));
    std::vector<unsigned char> chars;
    // A record is 20 bytes: a 32-bit id, seven 16-bit values (x, y, width, height, both offsets,
    // advance), then page and channel. The parser gets its glyph count from the block length, here
    // 40 bytes for two.
    for (uint32_t id : {65u, 66u}) {
        put32(chars, id);
        for (int v : {1, 2, 3, 4, -1, -2, 7}) {
            put16(chars, v);
        }
        chars.push_back(0);
        chars.push_back(15);
    }
    block(bytes, 4, chars);
    block(bytes, 9, {1, 2, 3});  // unknown: skipped
    std::vector<unsigned char> kernings;
    // Ten bytes a pair: (65, 66) by -1, (65, 67) by -2 and (65, 68) by -3.
    for (int i = 0; i < 3; ++i) {
        put32(kernings, 65);
        put32(kernings, 66 + i);
        put16(kernings, -1 - i);
    }
    block(bytes, 5, kernings);
    bytes.push_back(4);  // a truncated block header ends the parse

    ConfigPtr config = parse(scratch.write("binary.fnt", bytes));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->_fontSize, -12);
    EXPECT_EQ(config->_commonHeight, 33);
    EXPECT_EQ(config->_padding.top, 5);
    EXPECT_EQ(config->_padding.left, 6);
    EXPECT_EQ(config->getAtlasName(), scratch.file("page.png"));
    ASSERT_EQ(config->_fontDefDictionary.size(), 2u);
    const BMFontDef& b = config->_fontDefDictionary.at(66);
    EXPECT_TRUE(b.rect.equals(Rect(1, 2, 3, 4)));
    EXPECT_EQ(b.xOffset, -1);
    EXPECT_EQ(b.xAdvance, 7);
    EXPECT_EQ(config->_kerningDictionary.size(), 3u);
    EXPECT_EQ(config->kerningFor(65, 68), -3);

    // A bare header is a valid font without glyphs, unlike the wholly empty file, which is refused
    // in the next test.
    ConfigPtr headerOnly = parse(scratch.write("empty.fnt", std::vector<unsigned char>{'B', 'M', 'F', 3}));
    ASSERT_TRUE(headerOnly);
    EXPECT_TRUE(headerOnly->getCharacterSet()->empty());
}

TEST(BMFontConfigurationTest, UnreadableDescriptionsGiveNoConfiguration) {
    test::ScratchFolder scratch;
    EXPECT_FALSE(parse(scratch.file("missing.fnt")));
    EXPECT_FALSE(parse(scratch.write("empty.fnt", "")));
    EXPECT_FALSE(parse(scratch.write("zero.fnt", std::vector<unsigned char>{0, 'i', 'n'})));
}

class FontFNTTest : public TextGLTest {
protected:
    // The caches are emptied before the base fixture tears down, so no atlas or configuration is
    // carried into the next test.
    void TearDown() override {
        FontAtlasCache::purgeCachedData();
        FontFNT::purgeCachedData();
        TextGLTest::TearDown();
    }
    test::ScratchFolder _scratch;
};

TEST_F(FontFNTTest, AtlasPlacesGlyphsOnThePageImage) {
    text_test::writePng(_scratch.file("page.png"), 256, 256);
    const std::string path = _scratch.write("font.fnt", description("\n"));
    // Must be set before the atlas is made, as the glyph positions expected below are worked out
    // with a factor of 2.
    setContentScaleFactorSource([] { return 2.0f; });
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(path, Vec2(4, 6));
    ASSERT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 40);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinition(U'A', a));
    // Page pixels become points; the offset is in points already halved.
    EXPECT_FLOAT_EQ(a.U, 32 + 2);
    // The glyph's y of 10 and the offset of 6 are both halved: 5 + 3 = 8.
    EXPECT_FLOAT_EQ(a.V, 5 + 3);
    EXPECT_FLOAT_EQ(a.width, 10);
    EXPECT_FLOAT_EQ(a.offsetY, -2);
    // The advance, like the vertical offset and the line height, keeps the number in the
    // description and is not halved.
    EXPECT_EQ(a.xAdvance, 21);
    // The configuration does hold code 70000, but the atlas has no letter for a code beyond 16
    // bits.
    FontLetterDefinition far;
    EXPECT_FALSE(atlas->getLetterDefinition(70000, far));
    // The same request shares the atlas.
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(path, Vec2(4, 6)), atlas);
    // Two requests took two references, so two releases are needed.
    FontAtlasCache::releaseFontAtlas(atlas);
    FontAtlasCache::releaseFontAtlas(atlas);
}

// Fonts whose pages name one picture differently share one texture.
TEST_F(FontFNTTest, PagesNamingOnePictureDifferentlyShareItsTexture) {
    text_test::writePng(_scratch.file("page.png"), 256, 256);
    _scratch.makeFolder("fonts");
    const std::string plain = description("\n");
    const std::string page = "page id=0 file=\"page.png\"";
    struct Font {
        const char* file;
        const char* page;
    } fonts[] = {{"a.fnt", "page.png"},
                 {"b.fnt", "./page.png"},
                 {"c.fnt", "././page.png"},
                 {"fonts/d.fnt", "../page.png"},
                 {"fonts/e.fnt", "./../fonts/../page.png"}};
    FontAtlas* atlases[std::size(fonts)] = {};
    for (size_t i = 0; i < std::size(fonts); ++i) {
        std::string text = plain;
        // Only the page line is swapped. It must match the one in description() exactly: if it
        // weren't found, replace() would throw.
        text.replace(text.find(page), page.size(), std::string("page id=0 file=\"") + fonts[i].page + "\"");
        atlases[i] = FontAtlasCache::getFontAtlasFNT(_scratch.write(fonts[i].file, text), Vec2::ZERO);
        ASSERT_NE(atlases[i], nullptr) << fonts[i].file;
    }
    ASSERT_NE(atlases[0]->getTexture(0), nullptr);
    // The atlases differ because the description files do. All are still held here, so equal
    // texture pointers mean one shared texture and not a reused address.
    for (size_t i = 1; i < std::size(fonts); ++i) {
        SCOPED_TRACE(fonts[i].file);
        EXPECT_NE(atlases[i], atlases[0]);
        EXPECT_EQ(atlases[i]->getTexture(0), atlases[0]->getTexture(0));
    }
    for (FontAtlas* atlas : atlases) FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontFNTTest, KerningOfAPairComesBeforeItsSecondLetter) {
    text_test::writePng(_scratch.file("page.png"), 256, 256);
    FontFNT* font = FontFNT::create(_scratch.write("font.fnt", description("\n")));
    ASSERT_NE(font, nullptr);
    // Entry i is the kerning between letters i - 1 and i, so the first is 0. In AVAV, A then V
    // gives -3 at 1 and 3, and V then A gives 0 at 2.
    struct Case {
        std::u32string text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {U"AV", {0, -3}},
        {U"VA", {0, 0}},
        {U"AVAV", {0, -3, 0, -3}},
        {U"A", {0}},
    };
    for (const Case& c : cases) {
        int count = -1;
        // The array belongs to the caller and is freed with delete[]. Starting count at -1 shows
        // that the call really sets it.
        std::unique_ptr<int[]> kerning(font->getHorizontalKerningForTextUTF32(c.text, count));
        ASSERT_TRUE(kerning);
        ASSERT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::vector<int>(kerning.get(), kerning.get() + count), c.expected);
    }
    int count = -1;
    EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"", count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(FontFNTTest, MalformedFontsAreRefusedWithALog) {
    // Static, because the relay lambda captures nothing and can reach only such a variable. It
    // keeps its text if the test is repeated in one process, hence the clear.
    static std::string logged;
    logged.clear();
    setLogRelay([](const char* line) { logged += line; });
    // No page line and no glyphs; then glyphs but a missing page image.
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(_scratch.write("bad.fnt", "hello\nworld\n")), nullptr);
    const std::string noImage = _scratch.write("noimage.fnt", description("\n"));
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(noImage), nullptr);
    setLogRelay(nullptr);
    EXPECT_NE(logged.find("bad.fnt"), std::string::npos) << logged;
    EXPECT_NE(logged.find("page.png"), std::string::npos) << logged;
    // A failed load leaves no entry behind. The zero holds because TearDown purged the atlases of
    // earlier tests.
    EXPECT_EQ(FontAtlasCache::size(), 0u);
}
