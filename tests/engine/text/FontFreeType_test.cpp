#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/text/TextTestSupport.h"
#include "engine/text/TrueTypeFixture.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "foundation/formats/FormatLimits.h"
#include "foundation/math/Rect.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "support/AllocationMeter.h"
#include "support/CapturedLog.h"
#include "support/ScratchFolder.h"
#include "text/font/FontFreeType.h"
#include "text/font/internal/StrikePictures.h"
#include "support/JoinedText.h"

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
    text += "SIZE 8 75 75";
    if (bits > 1) text += stage2d::test::joined({" ", std::to_string(bits)});
    text += "\n";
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

// A copy of DejaVu Sans whose head table claims `unitsPerEm` units per em
// instead of 2,048: FreeType then scales every glyph by 2,048 / unitsPerEm.
// FreeType checks no table checksum, so the copy keeps the old one.
std::string fontClaimingUnitsPerEm(const test::ScratchFolder& scratch, uint16_t unitsPerEm) {
    std::string bytes = test::readFile(kLatinFont);
    const uint32_t tables = text_test::readBigEndian(bytes, 4, 2);
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * size_t{i};  // tag, checksum, offset, length
        if (bytes.compare(record, 4, "head") != 0) continue;
        const size_t unitsPerEmAt = text_test::readBigEndian(bytes, record + 8, 4) + 18;
        bytes.at(unitsPerEmAt) = static_cast<char>(unitsPerEm >> 8);
        bytes.at(unitsPerEmAt + 1) = static_cast<char>(unitsPerEm & 0xFF);
        return scratch.write("claims-" + std::to_string(unitsPerEm) + ".ttf", bytes);
    }
    ADD_FAILURE() << "no head table";
    return "";
}

std::string g_fontLog;

// Measures a glyph the way an atlas asks for it, with the log lines it made.
struct Measured {
    bool drawn = false;
    long width = 0;
    long height = 0;
    int advance = 0;
    std::vector<unsigned char> image;  // one byte a pixel (plain glyphs only)
    std::string log;
};

Measured measure(FontFreeType& font, uint32_t code) {
    Measured result;
    g_fontLog.clear();
    setLogRelay([](const char* line) { g_fontLog += line; });
    Rect rect;
    unsigned char* image = font.getGlyphBitmap(code, result.width, result.height, rect, result.advance);
    setLogRelay(nullptr);
    result.log = g_fontLog;
    result.drawn = image != nullptr;
    if (image && font.getOutlineSize() > 0) {
        delete[] image;  // outlined images belong to the caller
    } else if (image) {
        result.image.assign(image, image + result.width * result.height);
    }
    return result;
}

// A glyph refused with one log line that names it (and says `why`, when given).
void expectRefused(const Measured& glyph, uint32_t code, const std::string& why = "") {
    EXPECT_FALSE(glyph.drawn);
    EXPECT_EQ(std::count(glyph.log.begin(), glyph.log.end(), '\n'), 1) << glyph.log;
    EXPECT_NE(glyph.log.find(StringUtils::format("FontFreeType: the glyph of U+%04X", code)), std::string::npos)
        << glyph.log;
    EXPECT_NE(glyph.log.find(why), std::string::npos) << glyph.log;
}

// The strikes' opaque 20 x 24 picture, drawn without a word: full coverage.
void expectWholePicture(const Measured& glyph) {
    ASSERT_TRUE(glyph.drawn) << glyph.log;
    EXPECT_EQ(glyph.log, "");
    EXPECT_EQ(glyph.width, 20);
    EXPECT_EQ(glyph.height, 24);
    EXPECT_EQ(std::count(glyph.image.begin(), glyph.image.end(), 255), 20 * 24);
}

// A font of rectangles, 1,000 units an em: "a" half an em square, "T" 0.4 em
// wide and 1.5 em tall, "W" 1.6 em wide, "B" a square of 1.24 em.
std::string boxesFont(const test::ScratchFolder& scratch) {
    text_test::FixtureFont font;
    font.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, U"a"), text_test::box(400, 1500, U"T"),
                   text_test::box(1600, 500, U"W"), text_test::box(1240, 1240, U"B")};
    return scratch.write("boxes.ttf", text_test::buildTrueTypeFont(font));
}

}  // namespace

// A glyph's image is held to what an atlas page holds around it (512 pixels
// less the cell's edge of 2, and the distance field's spread of 6): glyphs
// past it are refused, each with one log line, before a bitmap or a distance
// field is made, whatever the font size; an outline counts on both sides.
TEST(FontFreeTypeTest, GlyphsLargerThanAPageAreRefusedBeforeRendering) {
    test::ScratchFolder scratch;
    const std::string damaged = fontClaimingUnitsPerEm(scratch, 16);
    const std::string boxes = boxesFont(scratch);
    struct Case {
        std::string font;
        float size;
        bool distanceField;
        int outline;
        uint32_t code;
        bool drawn;
    } cases[] = {
        {damaged, 250, false, 0, U'A', false},       // 32,000 pixels an em
        {damaged, 4, false, 0, U'A', true},          // 370 pixels high
        {boxes, 340, false, 0, U'T', true},          // 510 pixels high: the page's own bound
        {boxes, 341, false, 0, U'T', false},         // 512
        {boxes, 336, true, 0, U'T', true},           // 504 and the spread
        {boxes, 337, true, 0, U'T', false},          // 506
        {boxes, 318, false, 0, U'W', true},          // 509 pixels wide
        {boxes, 320, false, 0, U'W', false},         // 512
        {boxes, 400, true, 0, U'B', true},           // the 1.24-em square at 496
        {boxes, 1024, true, 0, U'B', false},         // and at 1,270
        {boxes, 1020, false, 0, U'a', true},         // 510 pixels: the glyph decides, not the size
        {boxes, 338, false, 1, U'T', true},          // 507 and one pixel of outline each side
        {boxes, 340, false, 1, U'T', false},         // 510 and the outline
        {kLatinFont, 300, false, 0, 0x2031, true},   // its widest glyph at 1.63 em: 489 pixels
        {kLatinFont, 320, false, 0, 0x2031, false},  // 521
        {kLatinFont, 512, true, 0, 0x0134, false},   // its tallest letter, 1.13 em
        {kLatinFont, 700, false, 0, U'W', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " at " + std::to_string(c.size) + (c.distanceField ? " with distance field" : "") +
                     " outline " + std::to_string(c.outline) + " code " + std::to_string(c.code));
        auto font = makeFont(c.font, c.size, c.distanceField, c.outline);
        ASSERT_TRUE(font);
        const Measured glyph = measure(*font, c.code);
        EXPECT_EQ(glyph.drawn, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(glyph.log, "");
            EXPECT_GT(glyph.width, 0);
            const long largest = c.distanceField ? 504 : 510;
            EXPECT_LE(std::max(glyph.width, glyph.height), largest);
        } else {
            const int largest = c.distanceField ? 504 : 510;
            expectRefused(glyph, c.code,
                          StringUtils::format("more than the %d x %d an atlas page holds", largest, largest));
            EXPECT_EQ(glyph.advance, 0);
        }
    }
}

// A colour strike's picture is measured from its header before FreeType
// decodes it (loading a bitmap glyph is making it): a header that claims
// 16,384 x 16,384 pixels, or a picture wider than a page, is refused with one
// log line; the strike's sound pictures still draw, as coverage.
TEST(FontFreeTypeTest, ColourStrikePicturesAreMeasuredBeforeFreeTypeDecodesThem) {
    test::ScratchFolder scratch;
    text_test::FixtureFont strikeFont;
    strikeFont.strikePpem = 40;
    strikeFont.glyphs.resize(4);
    strikeFont.glyphs[1].characters = U"H";
    strikeFont.glyphs[1].png = text_test::pngClaiming(16384, 16384);
    strikeFont.glyphs[2].characters = U"I";
    strikeFont.glyphs[2].png = text_test::solidPng(20, 24, 0x000000FF);  // opaque black: full coverage
    strikeFont.glyphs[3].characters = U"M";
    strikeFont.glyphs[3].png = text_test::solidPng(600, 20, 0x000000FF);
    for (auto& glyph : strikeFont.glyphs) glyph.advance = 500;
    auto font = makeFont(scratch.write("strike.ttf", text_test::buildTrueTypeFont(strikeFont)), 40);
    ASSERT_TRUE(font);

    for (uint32_t refused : {U'H', U'M'}) {
        SCOPED_TRACE(refused);
        expectRefused(measure(*font, refused), refused);
    }
    const Measured picture = measure(*font, U'I');
    expectWholePicture(picture);
    EXPECT_EQ(picture.advance, 20);  // 500 units of 1,000 at 40 pixels an em
}

// A colour strike's picture is looked at before FreeType decodes it, side
// data and all: libpng would inflate and keep every compressed text chunk, so
// a picture with 40 chunks that each inflate to 7.9 MB (310 KB in all) cost
// 316 MB to measure the glyph and as much again to make it. Past 8 KB of such
// side data a glyph is left out with one log line, in either kind of strike;
// a picture with a small text chunk still draws.
TEST(FontFreeTypeTest, StrikePicturesWithTooMuchSideDataAreLeftOutBeforeFreeTypeDecodesThem) {
    using text_test::FixtureFont;
    test::ScratchFolder scratch;
    const std::string picture = text_test::solidPng(20, 24, 0x000000FF);
    const std::string inflating = text_test::deflated(7'900'000);
    // Keyword "note" and its end, then deflate; the international kind also
    // says "compressed" and has no language or translated keyword.
    const std::string zText = std::string("note\0\0", 6) + inflating;
    const std::string iText = std::string("note\0\1\0\0\0", 9) + inflating;
    const std::string note = std::string("note\0\0", 6) + text_test::deflated(4096);
    for (const auto tables : {FixtureFont::StrikeTables::Sbix, FixtureFont::StrikeTables::ColourBitmaps}) {
        SCOPED_TRACE(tables == FixtureFont::StrikeTables::Sbix ? "sbix" : "colour bitmaps");
        FixtureFont strikeFont;
        strikeFont.strikePpem = 40;
        strikeFont.strikeTables = tables;
        strikeFont.glyphs.resize(4);
        strikeFont.glyphs[1].characters = U"H";
        strikeFont.glyphs[1].png = text_test::withPngChunks(picture, "zTXt", zText, 40);
        strikeFont.glyphs[2].characters = U"I";
        strikeFont.glyphs[2].png = text_test::withPngChunks(picture, "zTXt", note, 1);
        strikeFont.glyphs[3].characters = U"M";
        strikeFont.glyphs[3].png = text_test::withPngChunks(picture, "iTXt", iText, 40);
        for (auto& glyph : strikeFont.glyphs) glyph.advance = 500;
        auto font = makeFont(scratch.write("side-data.ttf", text_test::buildTrueTypeFont(strikeFont)), 40);
        ASSERT_TRUE(font);

        for (uint32_t refused : {U'H', U'M'}) {
            SCOPED_TRACE(refused);
            expectRefused(measure(*font, refused), refused);
        }
        expectWholePicture(measure(*font, U'I'));
    }
}

// FreeType follows composite glyphs on the stack as deep as the file nests
// them, whatever the profile claims (a chain of 20,000 overflowed it): a
// glyph nested past 32 levels, or whose components FreeType would load more
// than 4,096 times, is refused with one log line before it is loaded. Glyphs
// within the bounds load whatever the profile claims.
TEST(FontFreeTypeTest, CompositeGlyphsNestedPastTheBoundAreRefusedBeforeLoading) {
    test::ScratchFolder scratch;
    text_test::FixtureFont chains;
    chains.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, U"a")};
    // A chain of composites above the box, the top one given to `character`.
    const auto addChain = [&chains](int depth, char32_t character) {
        uint16_t below = 1;
        for (int level = 0; level < depth; ++level) {
            text_test::FixtureGlyph composite;
            composite.components = {below};
            composite.advance = 500;
            below = static_cast<uint16_t>(chains.glyphs.size());
            chains.glyphs.push_back(composite);
        }
        chains.glyphs.back().characters = std::u32string(1, character);
    };
    // Composites of two copies of the one below, `depth` of them: 2^(depth + 1) - 2 loads.
    const auto addDoubling = [&chains](int depth, char32_t character) {
        uint16_t below = 1;
        for (int level = 0; level < depth; ++level) {
            text_test::FixtureGlyph composite;
            composite.components = {below, below};
            composite.advance = 500;
            below = static_cast<uint16_t>(chains.glyphs.size());
            chains.glyphs.push_back(composite);
        }
        chains.glyphs.back().characters = std::u32string(1, character);
    };
    addChain(20000, U'H');
    addChain(33, U'J');
    addChain(32, U'I');
    addChain(3, U'c');
    addDoubling(12, U'D');  // 8,190 loads
    addDoubling(9, U'd');   // 1,022

    struct Case {
        uint32_t code;
        bool drawn;
    } cases[] = {{U'H', false}, {U'J', false}, {U'D', false}, {U'I', true}, {U'c', true}, {U'd', true}, {U'a', true}};
    for (uint16_t claim : {uint16_t{65535}, uint16_t{1}}) {
        chains.maxComponentDepth = claim;
        const std::string path =
            scratch.write("chains-" + std::to_string(claim) + ".ttf", text_test::buildTrueTypeFont(chains));
        auto font = makeFont(path, 20);
        ASSERT_TRUE(font);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.code) + " in a font claiming " + std::to_string(claim));
            const Measured glyph = measure(*font, c.code);
            EXPECT_EQ(glyph.drawn, c.drawn) << glyph.log;
            if (c.drawn) {
                EXPECT_EQ(glyph.log, "");
                EXPECT_EQ(glyph.width, 10);  // the box, half an em of 20 pixels
                continue;
            }
            expectRefused(glyph, c.code, "composite");
        }
    }
}

// A glyph of a colour strike may be a compound of other glyphs' images, which
// FreeType loads one by one, pictures and all, as often as they are named: a
// chain of 30 compounds of two components each took 118 s, and a compound of
// a picture left out for its side data was decoded all the same. Compounds
// are held to the composite bounds (32 levels, 4,096 component loads), a
// compound that names itself is stopped there, and each picture a compound
// leads to is held to the side data bound; each refusal is one log line.
TEST(FontFreeTypeTest, StrikeCompoundsAreHeldToTheCompositeAndSideDataBounds) {
    test::ScratchFolder scratch;
    text_test::FixtureFont strikes;
    strikes.strikePpem = 40;
    strikes.strikeTables = text_test::FixtureFont::StrikeTables::ColourBitmaps;
    strikes.glyphs.resize(3);
    const std::string picture = text_test::solidPng(20, 24, 0x000000FF);
    strikes.glyphs[1].png = picture;
    // Three text chunks of 4,000 bytes each: past the 8 KB of side data.
    strikes.glyphs[2].png = text_test::withPngChunks(picture, "zTXt", "note" + std::string(3996, '\0'), 3);
    const auto add = [&strikes](std::vector<uint16_t> components, char32_t character = 0) {
        text_test::FixtureGlyph compound;
        compound.strikeComponents = std::move(components);
        if (character) compound.characters = std::u32string(1, character);
        strikes.glyphs.push_back(compound);
        return static_cast<uint16_t>(strikes.glyphs.size() - 1);
    };
    const auto addChain = [&add](int depth, bool doubling, char32_t character) {
        uint16_t below = 1;
        for (int level = 1; level <= depth; ++level) {
            std::vector<uint16_t> components(doubling ? 2 : 1, below);
            below = add(components, level == depth ? character : 0);
        }
    };
    add({2}, U'C');
    add({1, 1, 1, 1, 1, 1, 1, 1}, U'E');
    add({static_cast<uint16_t>(strikes.glyphs.size())}, U'L');  // itself
    addChain(12, true, U'D');                                   // 8,190 loads
    addChain(9, true, U'd');                                    // 1,022
    addChain(33, false, U'J');
    addChain(32, false, U'I');
    for (auto& glyph : strikes.glyphs) glyph.advance = 500;
    auto font = makeFont(scratch.write("compounds.ttf", text_test::buildTrueTypeFont(strikes)), 40);
    ASSERT_TRUE(font);

    struct Case {
        uint32_t code;
        const char* refusal;  // a word of the log line, or null for a glyph drawn
    } cases[] = {{U'C', "picture"}, {U'L', "compound"}, {U'D', "compound"}, {U'J', "compound"},
                 {U'E', nullptr},   {U'd', nullptr},    {U'I', nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.code)));
        const Measured glyph = measure(*font, c.code);
        if (c.refusal) {
            expectRefused(glyph, c.code, c.refusal);
            continue;
        }
        expectWholePicture(glyph);
    }
}

// The strike check reads a picture chunk by chunk; each read was a search of
// the font's table list (a font of 65,000 tables and a picture of 100,000
// chunks took 86 s for 26 letters). The tables are found when the face is
// made, and the letters ask FreeType for none.
TEST(FontFreeTypeTest, StrikeTablesAreFoundOnceForAFace) {
    test::ScratchFolder scratch;
    for (const auto tables :
         {text_test::FixtureFont::StrikeTables::Sbix, text_test::FixtureFont::StrikeTables::ColourBitmaps}) {
        text_test::FixtureFont strike;
        strike.strikePpem = 40;
        strike.strikeTables = tables;
        strike.emptyTables = 500;
        strike.glyphs.resize(2);
        strike.glyphs[1].png = text_test::withPngChunks(text_test::solidPng(20, 24, 0x000000FF), "abCd", "", 5000);
        strike.glyphs[1].characters = U"abcdefghijklmnopqrstuvwxyz";
        strike.glyphs[1].advance = 500;
        const uint64_t beforeFace = StrikePictures::tableLookups();
        auto font = makeFont(scratch.write("chunks.ttf", text_test::buildTrueTypeFont(strike)), 40);
        ASSERT_TRUE(font);
        const uint64_t beforeLetters = StrikePictures::tableLookups();
        EXPECT_LE(beforeLetters - beforeFace, 16u);
        for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
            const Measured glyph = measure(*font, letter);
            EXPECT_TRUE(glyph.drawn) << glyph.log;
        }
        EXPECT_EQ(StrikePictures::tableLookups(), beforeLetters);
    }
}

// FreeType inflates a WOFF font whole for every face it opens from it, to
// whatever size the file claims (a 1 MB file whose table inflates to 1 GB
// cost 1.13 GB a label size). The file is inflated once, for every size that
// opens it, and refused with one log line when its tables inflate past the
// bound of inflated data; a sound WOFF font draws as its plain font does.
TEST(FontFreeTypeTest, WoffFontsAreInflatedOnceWithinTheInflatedDataBound) {
    test::ScratchFolder scratch;
    text_test::FixtureFont boxes;
    boxes.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, U"a")};
    const std::string plain = text_test::buildTrueTypeFont(boxes);
    {
        auto font = makeFont(scratch.write("boxes.woff", text_test::woffFont(plain)), 20);
        ASSERT_TRUE(font);
        const Measured glyph = measure(*font, U'a');
        ASSERT_TRUE(glyph.drawn) << glyph.log;
        EXPECT_EQ(glyph.width, 10);
        EXPECT_EQ(glyph.height, 10);
    }
    // One more table of 4 MiB: three sizes share one copy of it.
    const std::string padded = scratch.write("padded.woff", text_test::woffFont(plain, 4u << 20));
    if (test::AllocationMeter::available()) {
        test::AllocationMeter meter;
        std::vector<FontPtr> sizes;
        for (float size : {20.0f, 30.0f, 40.0f}) {
            sizes.push_back(makeFont(padded, size));
            ASSERT_TRUE(sizes.back());
        }
        EXPECT_LT(meter.bytes(), 6u << 20);
    }
    struct BoundKept {
        uint64_t bound = formats::maxInflatedEntrySize();
        ~BoundKept() { formats::setMaxInflatedEntrySize(bound); }
    } kept;
    formats::setMaxInflatedEntrySize(2u << 20);
    test::CapturedLog log;
    EXPECT_FALSE(makeFont(padded, 20));
    EXPECT_EQ(log.count("padded.woff"), 1);
    EXPECT_TRUE(makeFont(scratch.write("small.woff", text_test::woffFont(plain, 1u << 20)), 20));
}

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

// FreeType reads a BDF font whole when it opens it, making each glyph's
// bitmap as large as its BBX line says whether or not the file holds the rows
// (a 1.7 MB font of glyphs declaring 65,535 x 7 pixels took 1.2 GB). A font
// whose declared bitmaps pass its own size is refused with one log line,
// whatever its line ends; one that holds its rows opens.
TEST(FontFreeTypeTest, BdfFontsDeclaringMoreBitmapsThanTheyHoldAreRefused) {
    test::ScratchFolder scratch;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? (lineEnd[1] ? "CR LF" : "CR") : "LF");
        std::string declaring = "COMMENT rows left out\n" + bdfFont(1);
        std::string glyphs;
        for (int i = 0; i < 200; ++i) {
            glyphs += StringUtils::format("STARTCHAR g%d\nENCODING %d\nDWIDTH 4 0\nBBX 65535 7 0 0\nBITMAP\nENDCHAR\n",
                                          i, 256 + i);
        }
        declaring.insert(declaring.find("ENDFONT"), glyphs);
        declaring.replace(declaring.find("CHARS 1"), 7, "CHARS 201");
        std::string ended;
        for (char c : declaring) ended += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        test::CapturedLog log;
        EXPECT_FALSE(makeFont(scratch.write("declaring.bdf", ended), 8));
        EXPECT_EQ(log.count("declaring.bdf"), 1);
    }
    EXPECT_TRUE(makeFont(scratch.write("holding.bdf", bdfFont(8)), 8));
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
