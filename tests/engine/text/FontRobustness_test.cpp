// Colour strike fonts and BDF fonts against damaged input: a seeded, time-boxed mutation run
// over fonts whose strikes (sbix, or colour bitmap tables) hold a plain
// picture, one with side data past the bound and one that claims a huge
// size, and (in the bitmap tables) a compound of the one with side data and
// a chain of compounds that loads past the bound; the last font also in the
// compressed web format. Fonts the engine unpacks before FreeType sees them
// (a bitmap font in each compressed stream, the second web format) are
// mutated too, before and after they are packed. Under the sanitizers a read past a table or a leak
// fails it too.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/formats/FormatsTestSupport.h"
#include "engine/text/CompressedFontFixtures.h"
#include "engine/text/TrueTypeFixture.h"
#include "foundation/math/Rect.h"
#include "support/ScratchFolder.h"
#include "support/SilencedOutput.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontFreeType.h"

namespace {

using namespace stage2d;
using text_test::FixtureFont;

struct StrikeFixture {
    const char* name;
    FixtureFont font;
    bool woff = false;  // written in the compressed web format
};

std::string written(const StrikeFixture& fixture, const FixtureFont& font) {
    const std::string plain = text_test::buildTrueTypeFont(font);
    return fixture.woff ? text_test::woffFont(plain) : plain;
}

std::vector<StrikeFixture> strikeFixtures() {
    const std::string picture = text_test::solidPng(20, 24, 0x336699FF);
    // Two chunks that each inflate to 7.9 MB: past the bound.
    const std::string sideData = std::string("note\0\0", 6) + text_test::deflated(7'900'000);
    std::vector<StrikeFixture> fixtures;
    for (const auto tables : {FixtureFont::StrikeTables::Sbix, FixtureFont::StrikeTables::ColourBitmaps}) {
        FixtureFont font;
        font.strikePpem = 40;
        font.strikeTables = tables;
        font.glyphs.resize(4);
        font.glyphs[1].characters = U"H";
        font.glyphs[1].png = picture;
        font.glyphs[2].characters = U"I";
        font.glyphs[2].png = text_test::withPngChunks(picture, "zTXt", sideData, 2);
        font.glyphs[3].characters = U"M";
        font.glyphs[3].png = text_test::pngClaiming(16384, 16384);
        if (tables == FixtureFont::StrikeTables::ColourBitmaps) {
            font.glyphs.resize(5);
            font.glyphs[4].characters = U"C";
            font.glyphs[4].strikeComponents = {2};
            // Compounds of two copies of the one below, 13 of them: 16,382 loads.
            for (int level = 0; level < 13; ++level) {
                text_test::FixtureGlyph compound;
                compound.strikeComponents.assign(2, static_cast<uint16_t>(level == 0 ? 1 : font.glyphs.size() - 1));
                font.glyphs.push_back(compound);
            }
            font.glyphs.back().characters = U"D";
        }
        for (auto& glyph : font.glyphs) glyph.advance = 500;
        fixtures.push_back({tables == FixtureFont::StrikeTables::Sbix ? "sbix" : "colour bitmaps", font});
    }
    fixtures.push_back({"colour bitmaps in WOFF", fixtures.back().font, true});
    return fixtures;
}

formats_test::Bytes bytesOf(const std::string& text) { return formats_test::Bytes(text.begin(), text.end()); }

// A seeded, time-boxed mutation run: STAGE2D_FUZZ_SECONDS and
// STAGE2D_FUZZ_SEED lengthen a run or replay one. The engine's complaints
// about the damaged fonts are silenced while it goes on.
class FuzzRun {
public:
    explicit FuzzRun(double defaultSeconds) {
        const char* secondsText = std::getenv("STAGE2D_FUZZ_SECONDS");
        const char* seedText = std::getenv("STAGE2D_FUZZ_SEED");
        seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20260101u;
        random.seed(seed);
        const double seconds = secondsText ? std::atof(secondsText) : defaultSeconds;
        _deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    // Whether another font is due; counts it.
    bool next() {
        if (std::chrono::steady_clock::now() >= _deadline) {
            _silence.reset();
            return false;
        }
        ++runs;
        return true;
    }

    uint32_t seed = 0;
    std::mt19937 random;
    size_t runs = 0;

private:
    std::chrono::steady_clock::time_point _deadline;
    std::optional<test::SilencedOutput> _silence{std::in_place};
};

// Draws `codes` from a mutated font: every glyph image fits a page, and each
// byte of it is read (so the sanitizer sees an image that is not all there).
// The number drawn.
size_t drawGlyphsThatFitAPage(FontFreeType* font, std::initializer_list<char32_t> codes, const std::string& where) {
    const int largest = FontAtlas::largestGlyphImage(false);
    size_t drawn = 0;
    for (char32_t code : codes) {
        long width = 0, height = 0;
        Rect rect;
        int advance = 0;
        const unsigned char* image = font->getGlyphBitmap(code, width, height, rect, advance);
        if (!image) continue;
        ++drawn;
        EXPECT_LE(width, largest) << where;
        EXPECT_LE(height, largest) << where;
        unsigned sum = 0;
        for (long i = 0; i < width * height; ++i) sum += image[i];
        (void)sum;
    }
    return drawn;
}

std::string at(const FuzzRun& run) { return "seed " + std::to_string(run.seed) + ", run " + std::to_string(run.runs); }

// A mutated copy of the font: one of its pictures changed before the font is
// written, or the written file itself.
std::string mutatedFont(const StrikeFixture& fixture, std::mt19937& random) {
    FixtureFont font = fixture.font;
    if (random() % 2 == 0) {
        std::string& png = font.glyphs[1 + random() % (font.glyphs.size() - 1)].png;
        const formats_test::Bytes mutated = formats_test::mutate(bytesOf(png), random);
        png.assign(mutated.begin(), mutated.end());
        return written(fixture, font);
    }
    const formats_test::Bytes mutated = formats_test::mutate(bytesOf(written(fixture, font)), random);
    return std::string(mutated.begin(), mutated.end());
}

// Mutated strike fonts: no crash, no leak, and every glyph drawn fits a page.
TEST(FontRobustness, MutatedStrikeFontsNeverBreakTheReader) {
    FuzzRun run(4.0);
    const std::vector<StrikeFixture> fixtures = strikeFixtures();
    test::ScratchFolder scratch;
    size_t opened = 0, drawn = 0;
    while (run.next()) {
        const StrikeFixture& fixture = fixtures[run.random() % fixtures.size()];
        const std::string path = scratch.write("mutated.ttf", mutatedFont(fixture, run.random));
        // At the strike's size its pictures are drawn; at another, the outlines.
        const float size = run.random() % 4 == 0 ? 20.0f : 40.0f;
        FontFreeType* font = FontFreeType::create(path, size, GlyphCollection::DYNAMIC, nullptr, false, 0);
        if (!font) continue;
        ++opened;
        drawn += drawGlyphsThatFitAPage(font, {U'H', U'I', U'M', U'C', U'D'}, std::string(fixture.name) + ", " + at(run));
        font->release();
    }
    RecordProperty("runs", int(run.runs));
    EXPECT_GT(opened, fixtures.size());
    std::printf("strike font fuzz: seed %u, %zu fonts, %zu opened, %zu glyphs drawn\n", run.seed, run.runs, opened,
                drawn);
}

// A BDF font of two glyphs: one with its rows, and one without them whose BBX
// line declares `width` x 7 pixels.
std::string bdfWithDeclaredGlyph(int bits, int width) {
    std::string text = "STARTFONT 2.1\nFONT -test-mutated-medium-r-normal--8-80-75-75-c-40-iso10646-1\n";
    text += "SIZE 8 75 75 " + std::to_string(bits) + "\nFONTBOUNDINGBOX 8 8 0 0\n";
    text += "STARTPROPERTIES 2\nFONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 2\n";
    text += "STARTCHAR A\nENCODING 65\nDWIDTH 8 0\nBBX 8 4 0 0\nBITMAP\n";
    for (int row = 0; row < 4; ++row) text += bits == 1 ? "5A\n" : "00FF00FF00FF00FF\n";
    text += "ENDCHAR\nSTARTCHAR B\nENCODING 66\nDWIDTH 8 0\nBBX " + std::to_string(width) +
            " 7 0 0\nBITMAP\nENDCHAR\nENDFONT\n";
    return text;
}

// Mutated BDF fonts: no crash, no leak, and every glyph drawn fits a page.
TEST(FontRobustness, MutatedBdfFontsNeverBreakTheReader) {
    FuzzRun run(2.0);
    // Far more than the file holds, at 1 and 8 bits a pixel, and as much as it holds.
    const std::string fonts[] = {bdfWithDeclaredGlyph(1, 60000), bdfWithDeclaredGlyph(8, 60000),
                                 bdfWithDeclaredGlyph(8, 8)};
    test::ScratchFolder scratch;
    size_t opened = 0;
    while (run.next()) {
        const formats_test::Bytes mutated = formats_test::mutate(bytesOf(fonts[run.random() % 3]), run.random);
        const std::string path = scratch.write("mutated.bdf", std::string(mutated.begin(), mutated.end()));
        FontFreeType* font = FontFreeType::create(path, 8, GlyphCollection::DYNAMIC, nullptr, false, 0);
        if (!font) continue;
        ++opened;
        drawGlyphsThatFitAPage(font, {U'A', U'B'}, at(run));
        font->release();
    }
    EXPECT_GT(run.runs, 0u);
    std::printf("BDF font fuzz: seed %u, %zu fonts, %zu opened\n", run.seed, run.runs, opened);
}

// Mutated compressed fonts: a PCF bitmap font in each stream kind and a
// TrueType font in the second web format, the mutation made to the packed
// file or to the plain font before it is packed. No crash, no leak, and every
// glyph drawn fits a page.
TEST(FontRobustness, MutatedCompressedFontsNeverBreakTheUnpacking) {
    FuzzRun run(2.0);
    text_test::FixtureFont boxes;
    boxes.glyphs = {text_test::FixtureGlyph{}, text_test::box(500, 500, U"A")};
    const struct {
        std::string plain;
        std::string (*pack)(const std::string&);
    } kinds[] = {
        {text_test::pcfFont(), text_test::gzipStream},
        {text_test::pcfFont(), text_test::lzwStream},
        {text_test::pcfFont(), text_test::bzip2Stream},
        {text_test::buildTrueTypeFont(boxes), [](const std::string& sfnt) { return text_test::woff2Font(sfnt); }},
    };
    test::ScratchFolder scratch;
    size_t opened = 0;
    while (run.next()) {
        const auto& kind = kinds[run.random() % std::size(kinds)];
        std::string input;
        // A font in the web format is mutated once packed: its packing reads the plain font's directory.
        if (kind.pack != kinds[3].pack && run.random() % 2 == 0) {
            const formats_test::Bytes mutated = formats_test::mutate(bytesOf(kind.plain), run.random);
            input = kind.pack(std::string(mutated.begin(), mutated.end()));
        } else {
            const formats_test::Bytes mutated = formats_test::mutate(bytesOf(kind.pack(kind.plain)), run.random);
            input = std::string(mutated.begin(), mutated.end());
        }
        FontFreeType* font =
            FontFreeType::create(scratch.write("mutated.font", input), 8, GlyphCollection::DYNAMIC, nullptr, false, 0);
        if (!font) continue;
        ++opened;
        drawGlyphsThatFitAPage(font, {U'A', U'M', U'Z'}, at(run));
        font->release();
    }
    EXPECT_GT(opened, 0u);
    std::printf("compressed font fuzz: seed %u, %zu fonts, %zu opened\n", run.seed, run.runs, opened);
}

}  // namespace
