// A distance-field label made from a configuration as a script's table makes
// it (the printable ASCII glyph set, the default of such a table) and drawn
// once, at 100, 200, 400 and 1,024 points: the font and its atlas made from
// nothing (the cache purged before each), the preset glyphs and the label's own
// seven letters turned into distance fields, the pages uploaded and the label
// drawn. At 1,024 points most glyphs are larger than a page and refused, one
// log line each. The same with a font whose every glyph is a square of 1.24 em
// (496 pixels at 400 points, each glyph all but a page; 1,270 at 1,024, all
// refused). Counters: the atlas's pages and the glyphs it holds afterwards.
// Run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/HiddenRenderer.h"
#include "engine/text/TrueTypeFixture.h"

#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/label/Label.h"

using namespace stage2d;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font of 1,000 units an em whose glyph for every printable ASCII character
// is a square of 1,240 units, written once into the temporary folder.
const std::string& squaresFont() {
    static const std::string path = [] {
        text_test::FixtureFont font;
        std::u32string printable;
        for (char32_t c = 0x20; c < 0x7F; ++c) printable += c;
        font.glyphs = {text_test::FixtureGlyph{}, text_test::box(1240, 1240, printable)};
        const std::string file = (std::filesystem::temp_directory_path() / "stage2d-bench-squares.ttf").string();
        std::ofstream(file, std::ios::binary) << text_test::buildTrueTypeFont(font);
        return file;
    }();
    return path;
}

void runLabel(benchmark::State& state, const char* fontPath) {
    Renderer* renderer = ensureHiddenRenderer();
    const TTFConfig config(fontPath, static_cast<float>(state.range(0)), GlyphCollection::PRINTABLE_ASCII, nullptr,
                           true);
    for (auto _ : state) {
        FontAtlasCache::purgeCachedData();
        Label* label = Label::createWithTTF(config, "Xiangqi");
        if (!label) {
            std::fprintf(stderr, "cannot open %s\n", fontPath);
            std::exit(1);
        }
        label->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        glFinish();
        FontAtlas* atlas = label->getFontAtlas();
        state.counters["pages"] = static_cast<double>(atlas->getPageTextures().size());
        state.counters["glyphs"] = static_cast<double>(atlas->getLetterDefinitions().size());
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}
void BM_DistanceFieldLabel(benchmark::State& state) { runLabel(state, kFont); }
BENCHMARK(BM_DistanceFieldLabel)->Arg(100)->Arg(200)->Arg(400)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_DistanceFieldLabelOfSquares(benchmark::State& state) { runLabel(state, squaresFont().c_str()); }
BENCHMARK(BM_DistanceFieldLabelOfSquares)->Arg(400)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
