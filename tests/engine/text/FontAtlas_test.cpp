#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/text/TextTestSupport.h"
#include "engine/text/TrueTypeFixture.h"
#include "foundation/base/Log.h"
#include "renderer/texture/Texture2D.h"
#include "support/ScratchFolder.h"
#include "text/font/DistanceField.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontCharMap.h"
#include "text/font/FontFreeType.h"
#include "text/font/TextServices.h"

using namespace stage2d;
using text_test::kCjkFont;
using text_test::kLatinFont;
using text_test::TextGLTest;

namespace {

// An atlas of a fresh TrueType font; the atlas holds the font.
FontAtlas* makeAtlas(const std::string& path, float size, bool distanceField = false, int outline = 0) {
    FontFreeType* font = FontFreeType::create(path, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline);
    if (!font) {
        return nullptr;
    }
    FontAtlas* atlas = font->createFontAtlas();
    text_test::drainPool();  // the font's creation reference; the atlas holds it now
    return atlas;
}

std::u32string codeRange(char32_t first, char32_t last) {
    std::u32string text;
    for (char32_t c = first; c <= last; ++c) {
        text.push_back(c);
    }
    return text;
}

}  // namespace

class FontAtlasTest : public TextGLTest {
protected:
    void TearDown() override {
        for (FontAtlas* atlas : _atlases) {
            atlas->release();
        }
        TextGLTest::TearDown();
    }
    FontAtlas* atlas(const std::string& path, float size, bool distanceField = false, int outline = 0) {
        FontAtlas* made = makeAtlas(path, size, distanceField, outline);
        if (made) {
            _atlases.push_back(made);
        }
        return made;
    }
    std::vector<FontAtlas*> _atlases;
};

TEST_F(FontAtlasTest, PreparesNewCharactersOnceAndUploadsTheirImages) {
    FontAtlas* a = atlas(kLatinFont, 24);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->prepareLetterDefinitions(U"Hello world"));
    EXPECT_FALSE(a->prepareLetterDefinitions(U"Hello"));
    EXPECT_TRUE(a->prepareLetterDefinitions(U"Hello!"));

    FontLetterDefinition h;
    ASSERT_TRUE(a->getLetterDefinition(U'H', h));
    EXPECT_GT(h.width, 0);
    EXPECT_EQ(h.textureID, 0);
    FontLetterDefinition space;
    ASSERT_TRUE(a->getLetterDefinition(U' ', space));
    EXPECT_EQ(space.width, 0);
    EXPECT_GT(space.xAdvance, 0);
    FontLetterDefinition unknown;
    unknown.xAdvance = 77;
    EXPECT_FALSE(a->getLetterDefinition(U'Z', unknown));
    EXPECT_EQ(unknown.xAdvance, 77);

    // The glyph's cell on the uploaded page holds its coverage.
    const std::vector<unsigned char> page = text_test::readPage(a->getTexture(0)->getName(), false);
    long sum = 0;
    for (int y = static_cast<int>(h.V); y < static_cast<int>(h.V + h.height); ++y) {
        for (int x = static_cast<int>(h.U); x < static_cast<int>(h.U + h.width); ++x) {
            sum += page[static_cast<size_t>(y) * 512 + x];
        }
    }
    EXPECT_GT(sum, 0);
    EXPECT_TRUE(stage2d::test::noGLError());
}

TEST_F(FontAtlasTest, ChineseTextGetsNonEmptyGlyphsFromTheCjkFont) {
    FontAtlas* a = atlas(kCjkFont, 32);
    ASSERT_NE(a, nullptr);
    const std::u32string text = U"楚河 漢界";
    ASSERT_TRUE(a->prepareLetterDefinitions(text));
    const std::vector<unsigned char> page = text_test::readPage(a->getTexture(0)->getName(), false);
    for (char32_t c : text) {
        FontLetterDefinition d;
        ASSERT_TRUE(a->getLetterDefinition(c, d));
        if (c == U' ') {
            continue;
        }
        EXPECT_GT(d.width * d.height, 0);
        long sum = 0;
        for (int y = static_cast<int>(d.V); y < static_cast<int>(d.V + d.height); ++y) {
            for (int x = static_cast<int>(d.U); x < static_cast<int>(d.U + d.width); ++x) {
                sum += page[static_cast<size_t>(y) * 512 + x];
            }
        }
        EXPECT_GT(sum, 0) << static_cast<uint32_t>(c);
    }
}

TEST_F(FontAtlasTest, FullPagesStartNewPagesAndEveryCellStaysOnItsPage) {
    // Large CJK glyphs fill several pages; each definition lies inside its page
    // and no two cells of one page overlap.
    FontAtlas* a = atlas(kCjkFont, 60);
    ASSERT_NE(a, nullptr);
    const std::u32string text = codeRange(0x4E00, 0x4E00 + 199);
    ASSERT_TRUE(a->prepareLetterDefinitions(text));
    EXPECT_GT(a->getPageTextures().size(), 1u);
    EXPECT_EQ(static_cast<int>(a->getPageTextures().size()), a->getCurrentPage() + 1);
    std::set<std::tuple<int, int, int>> corners;
    for (char32_t c : text) {
        FontLetterDefinition d;
        ASSERT_TRUE(a->getLetterDefinition(c, d));
        ASSERT_NE(a->getTexture(d.textureID), nullptr);
        EXPECT_LE(d.U + d.width, 512);
        EXPECT_LE(d.V + d.height, 512);
        EXPECT_TRUE(corners.insert({d.textureID, static_cast<int>(d.U), static_cast<int>(d.V)}).second);
    }
}

// At hundreds of points each character takes a page of its own: the pages
// grow only to the atlas's memory bound, the characters past it are not drawn
// (said once), and asking for them again neither adds a page nor retries them.
TEST_F(FontAtlasTest, PagesStopAtTheMemoryBoundAndTheRestIsLeftOut) {
    struct Case {
        const char* what;
        float size;
        int outline;
        std::size_t pageBytes;
    };
    const Case cases[] = {
        {"plain glyphs at 400 points", 400, 0, 512 * 512},
        {"outlined glyphs at 300 points", 300, 4, 2 * 512 * 512},
    };
    static std::string logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontAtlas* a = atlas(kCjkFont, c.size, false, c.outline);
        ASSERT_NE(a, nullptr);
        const std::size_t pagesAtMost = FontAtlas::kMaxPageBytes / c.pageBytes;
        const std::u32string text = codeRange(0x4E00, 0x4E00 + static_cast<char32_t>(pagesAtMost + 40));
        logged.clear();
        setLogRelay([](const char* line) { logged += line; });
        EXPECT_TRUE(a->prepareLetterDefinitions(text));
        const std::size_t pages = a->getPageTextures().size();
        const int shown = static_cast<int>(std::count_if(text.begin(), text.end(), [&](char32_t code) {
            FontLetterDefinition definition;
            return a->getLetterDefinition(code, definition);
        }));
        EXPECT_FALSE(a->prepareLetterDefinitions(text));  // nothing new: those left out are not tried again
        setLogRelay(nullptr);
        EXPECT_EQ(pages, pagesAtMost);
        EXPECT_EQ(a->getPageTextures().size(), pages);
        EXPECT_GE(shown, static_cast<int>(pagesAtMost));
        EXPECT_LT(shown, static_cast<int>(text.size()));
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        EXPECT_NE(logged.find("not drawn"), std::string::npos) << logged;
    }
}

TEST_F(FontAtlasTest, GlyphsTallerThanALineStayInsideThePageBuffer) {
    // Thousands of glyphs of a font whose tallest glyphs exceed its line height:
    // the copy into the page buffer must never run past it (the sanitizer
    // watches), and the tall cells fit on their pages.
    FontAtlas* a = atlas(kLatinFont, 48);
    ASSERT_NE(a, nullptr);
    const std::u32string text = codeRange(0x20, 0x2FFF);
    ASSERT_TRUE(a->prepareLetterDefinitions(text));
    float tallest = 0;
    for (const auto& entry : a->getLetterDefinitions()) {
        const FontLetterDefinition& d = entry.second;
        tallest = std::max(tallest, d.height);
        if (d.height > 0) {
            EXPECT_LE(d.V + d.height, 512) << static_cast<uint32_t>(entry.first);
        }
    }
    EXPECT_GT(tallest, a->getLineHeight());
}

// Glyph cells taller than a line near the bottom of a page, in a row begun by
// shorter ones, go to a new page whole: every cell lies on its page and holds
// its own image at its edge and nothing else, plain or as a distance field.
TEST_F(FontAtlasTest, EveryCellLiesWholeOnItsPageAndHoldsOnlyItsGlyph) {
    // Lines of a tenth of an em, so that a page starts no new page for them;
    // letters are squares of half an em, "#" is 0.4 em by 1.5.
    stage2d::test::ScratchFolder scratch;
    text_test::FixtureFont fixture;
    fixture.ascender = 100;
    fixture.descender = 0;
    fixture.glyphs = {text_test::FixtureGlyph{},
                      text_test::box(500, 500, codeRange(U'A', U'Z') + codeRange(U'a', U'z')),
                      text_test::box(400, 1500, U"#")};
    const std::string path = scratch.write("rows.ttf", text_test::buildTrueTypeFont(fixture));
    // At 150 pixels an em: four rows of six squares, a fifth row begun by one
    // square, then "#" (225 pixels high, past the page's bottom from there),
    // then more squares.
    const std::u32string order = codeRange(U'A', U'Y') + U"#" + U"Zab";
    // By image, its bytes as the key (a vector key's comparison reads to GCC
    // 12 at -O3 as an unbounded one).
    std::map<std::string, std::vector<unsigned char>> distanceMaps;
    for (bool distanceField : {false, true}) {
        SCOPED_TRACE(distanceField ? "distance field" : "plain");
        FontAtlas* a = atlas(path, 150, distanceField);
        ASSERT_NE(a, nullptr);
        auto* font = static_cast<FontFreeType*>(a->getFont());
        // One at a time, so that the order is the test's.
        for (char32_t c : order) {
            ASSERT_TRUE(a->prepareLetterDefinitions(std::u32string(1, c)));
        }
        EXPECT_EQ(a->getPageTextures().size(), 2u);
        std::vector<std::vector<unsigned char>> pages;
        for (int page = 0; page <= a->getCurrentPage(); ++page) {
            pages.push_back(text_test::readPage(a->getTexture(page)->getName(), false));
        }
        for (char32_t c : order) {
            SCOPED_TRACE(static_cast<char>(c));
            FontLetterDefinition d;
            ASSERT_TRUE(a->getLetterDefinition(c, d));
            const int u = static_cast<int>(d.U);
            const int v = static_cast<int>(d.V);
            const int width = static_cast<int>(d.width);
            const int height = static_cast<int>(d.height);
            ASSERT_LE(u + width, 512);
            ASSERT_LE(v + height, 512);
            // What the cell must hold: the image (or its distance map) one
            // pixel in from the cell's corner, zero around it.
            long imageWidth = 0;
            long imageHeight = 0;
            Rect rect;
            int advance = 0;
            const unsigned char* image = font->getGlyphBitmap(c, imageWidth, imageHeight, rect, advance);
            ASSERT_NE(image, nullptr);
            std::vector<unsigned char> expected(static_cast<size_t>(width) * height, 0);
            std::vector<unsigned char> drawn(image, image + imageWidth * imageHeight);
            if (distanceField) {
                auto& map = distanceMaps[std::string(drawn.begin(), drawn.end())];
                if (map.empty()) {
                    map = makeDistanceMap(image, static_cast<int>(imageWidth), static_cast<int>(imageHeight));
                }
                drawn = map;
                imageWidth += 2 * kDistanceFieldSpread;
                imageHeight += 2 * kDistanceFieldSpread;
            }
            ASSERT_LE(imageWidth + 2, width);
            ASSERT_LE(imageHeight + 2, height);
            for (long y = 0; y < imageHeight; ++y) {
                for (long x = 0; x < imageWidth; ++x) {
                    expected[static_cast<size_t>((y + 1) * width + x + 1)] =
                        drawn[static_cast<size_t>(y * imageWidth + x)];
                }
            }
            const std::vector<unsigned char>& page = pages.at(static_cast<size_t>(d.textureID));
            long differing = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    differing +=
                        page[static_cast<size_t>(v + y) * 512 + u + x] != expected[static_cast<size_t>(y) * width + x];
                }
            }
            EXPECT_EQ(differing, 0);
        }
        FontLetterDefinition tall;
        a->getLetterDefinition(U'#', tall);
        EXPECT_EQ(tall.textureID, 1);
    }
}

// A distance-field font prepares its preset glyph set only as far as the
// first page holds (each glyph costs a transform of its whole cell); the rest
// is prepared when a label asks for it. A plain font prepares the whole set.
TEST_F(FontAtlasTest, DistanceFieldGlyphSetsFillOnlyTheFirstPage) {
    stage2d::test::ScratchFolder scratch;
    text_test::FixtureFont fixture;
    fixture.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, codeRange(U'!', U'~'))};
    const std::string path = scratch.write("squares.ttf", text_test::buildTrueTypeFont(fixture));
    // At 100 pixels an em, distance-field cells of 58 pixels: 56 on a page.
    for (bool distanceField : {false, true}) {
        SCOPED_TRACE(distanceField ? "distance field" : "plain");
        FontFreeType* font = FontFreeType::create(path, 100, GlyphCollection::PRINTABLE_ASCII, nullptr, distanceField);
        ASSERT_NE(font, nullptr);
        FontAtlas* a = font->createFontAtlas();
        text_test::drainPool();
        _atlases.push_back(a);
        int prepared = 0;
        for (char32_t c = U'!'; c <= U'~'; ++c) {
            FontLetterDefinition d;
            prepared += a->getLetterDefinition(c, d) ? 1 : 0;
        }
        if (!distanceField) {
            EXPECT_EQ(prepared, 94);
            continue;
        }
        EXPECT_EQ(a->getPageTextures().size(), 1u);
        EXPECT_GT(prepared, 40);
        EXPECT_LT(prepared, 94);
        // A glyph of the set that did not fit is prepared when a label needs it.
        FontLetterDefinition last;
        EXPECT_FALSE(a->getLetterDefinition(U'~', last));
        ASSERT_TRUE(a->prepareLetterDefinitions(U"~"));
        ASSERT_TRUE(a->getLetterDefinition(U'~', last));
    }
}

TEST_F(FontAtlasTest, OutlinesAndDistanceFieldsChangeThePageAndTheCells) {
    FontAtlas* plain = atlas(kLatinFont, 24);
    FontAtlas* outlined = atlas(kLatinFont, 24, false, 2);
    FontAtlas* field = atlas(kLatinFont, 24, true);
    ASSERT_TRUE(plain && outlined && field);
    EXPECT_EQ(outlined->getTexture(0)->getPixelFormat(), PixelFormat::AI88);
    EXPECT_EQ(plain->getTexture(0)->getPixelFormat(), PixelFormat::A8);
    EXPECT_FLOAT_EQ(outlined->getLineHeight(), plain->getLineHeight() + 4);
    for (FontAtlas* a : {plain, outlined, field}) {
        ASSERT_TRUE(a->prepareLetterDefinitions(U"A"));
    }
    FontLetterDefinition p, o, f;
    plain->getLetterDefinition(U'A', p);
    outlined->getLetterDefinition(U'A', o);
    field->getLetterDefinition(U'A', f);
    // Cells carry 1 pixel of edge on each side, distance-field cells 3 more of
    // spread.
    for (auto [a, d, border] : {std::tuple{plain, p, 1}, std::tuple{field, f, 4}}) {
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        static_cast<FontFreeType*>(a->getFont())->getGlyphBitmap('A', w, h, rect, advance);
        EXPECT_FLOAT_EQ(d.offsetX, rect.origin.x - border);
        EXPECT_FLOAT_EQ(d.width, rect.size.width + 2 * border);
        EXPECT_EQ(d.xAdvance, advance);
    }
    EXPECT_GT(o.width, p.width);
    // The outlined page holds outline coverage in its first channel.
    const std::vector<unsigned char> page = text_test::readPage(outlined->getTexture(0)->getName(), true);
    long outline = 0;
    for (int y = static_cast<int>(o.V); y < static_cast<int>(o.V + o.height); ++y) {
        for (int x = static_cast<int>(o.U); x < static_cast<int>(o.U + o.width); ++x) {
            outline += page[(static_cast<size_t>(y) * 512 + x) * 2];
        }
    }
    EXPECT_GT(outline, 0);
}

TEST_F(FontAtlasTest, ScalingKeepsPlacesAndTruncatesAdvances) {
    FontCharMap font(nullptr, 8, 8, 32);
    auto* a = new FontAtlas(font);
    FontLetterDefinition d;
    d.U = 10;
    d.V = 20;
    d.width = 8;
    d.height = 6;
    d.offsetX = 2;
    d.offsetY = -4;
    d.xAdvance = 7;
    d.validDefinition = true;
    a->addLetterDefinition(U'x', d);
    a->scaleFontLetterDefinition(0.5f);
    FontLetterDefinition s;
    ASSERT_TRUE(a->getLetterDefinition(U'x', s));
    EXPECT_EQ(s.U, 10);
    EXPECT_EQ(s.V, 20);
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.offsetX, 1);
    EXPECT_EQ(s.offsetY, -2);
    EXPECT_EQ(s.xAdvance, 3);
    // Only TrueType atlases prepare letters.
    EXPECT_FALSE(a->prepareLetterDefinitions(U"abc"));
    a->release();
}

TEST_F(FontAtlasTest, GbkCodesStayPairedWithTheirCharacters) {
    // Latin-1 letters take two GBK bytes like Chinese ones: a character after
    // one must not read half of its neighbour's code.
    FontCharMap font(nullptr, 8, 8, 32);
    auto* a = new FontAtlas(font);
    const std::vector<uint32_t> codes = a->convertToGBK(U"Aé中·B");
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[0], 0x41u);
    EXPECT_EQ(codes[1], 0xA8A6u);
    EXPECT_EQ(codes[2], 0xD6D0u);
    EXPECT_EQ(codes[3], 0xA1A4u);
    EXPECT_EQ(codes[4], 0x42u);
    a->release();
}

TEST_F(FontAtlasTest, PurgeEmptiesATrueTypeAtlasAndTellsItsHolders) {
    static std::vector<std::pair<std::string, FontAtlas*>> events;
    events.clear();
    setFontAtlasEventNotifier([](const std::string& name, FontAtlas* atlas) { events.emplace_back(name, atlas); });
    FontAtlas* a = atlas(kLatinFont, 20);
    ASSERT_NE(a, nullptr);
    a->prepareLetterDefinitions(U"abc");
    a->purgeTexturesAtlas();
    setFontAtlasEventNotifier(nullptr);
    EXPECT_TRUE(a->getPageTextures().empty());
    EXPECT_TRUE(a->getLetterDefinitions().empty());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(std::string(FontAtlas::kPurgeEvent), a));
    EXPECT_EQ(events[1], std::make_pair(std::string(FontAtlas::kResetEvent), a));
}
