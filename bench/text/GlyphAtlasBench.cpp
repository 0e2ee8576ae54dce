// Preparing the letters of a 10,000-character paragraph, half Latin text and
// half Chinese (about 2,500 distinct characters), at 24 points: in a new atlas
// (rasterising, packing and uploading every glyph) and in an atlas that already
// holds them (one look-up per character).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/HiddenContext.h"

#include "foundation/base/AutoreleasePool.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontFreeType.h"

using namespace stage2d;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Each full round adds 57 Latin and 50 Chinese characters, so 93 rounds give 9,951, of which 4,650
// are Chinese: enough for all 2,500 distinct ones to occur.
std::u32string paragraph() {
    const std::u32string latin = U"The quick brown fox jumps over the lazy dog, 0123456789! ";
    std::u32string text;
    char32_t cjk = 0x4E00;
    while (text.size() < 10000) {
        text += latin;
        for (int i = 0; i < 50 && text.size() < 10000; ++i) {
            text.push_back(cjk);
            // Wraps after 2,500 code points, 0x4E00 to 0x57C3.
            cjk = cjk == 0x4E00 + 2499 ? 0x4E00 : cjk + 1;
        }
    }
    // The last Latin sentence overshoots, from 9,951 to 10,008; this cuts the 8 extra.
    text.resize(10000);
    return text;
}

// The caller must release the atlas returned. A font that does not open ends the program, so
// callers need no null check.
FontAtlas* newAtlas() {
    FontFreeType* font = FontFreeType::create(kFont, 24, GlyphCollection::DYNAMIC, nullptr);
    if (!font) {
        std::fprintf(stderr, "cannot open %s\n", kFont);
        std::exit(1);
    }
    FontAtlas* atlas = font->createFontAtlas();
    // No frame loop empties the pool here, so without this autoreleased objects would pile up over
    // the iterations.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return atlas;
}

void BM_ParagraphFirstTime(benchmark::State& state) {
    ensureHiddenContext();
    const std::u32string text = paragraph();
    for (auto _ : state) {
        // Made inside the timed loop, so creating the font counts too.
        FontAtlas* atlas = newAtlas();
        benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(text));
        // Waits for the GL commands issued so far, so the uploads fall within the iteration that
        // caused them.
        glFinish();
        state.counters["pages"] = static_cast<double>(atlas->getPageTextures().size());
        atlas->release();
    }
}
BENCHMARK(BM_ParagraphFirstTime)->Unit(benchmark::kMillisecond);

void BM_ParagraphCached(benchmark::State& state) {
    ensureHiddenContext();
    const std::u32string text = paragraph();
    FontAtlas* atlas = newAtlas();
    // Fills the atlas before timing starts.
    atlas->prepareLetterDefinitions(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(text));
    }
    atlas->release();
}
BENCHMARK(BM_ParagraphCached)->Unit(benchmark::kMicrosecond);

}  // namespace
