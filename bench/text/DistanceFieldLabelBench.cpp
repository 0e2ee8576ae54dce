// A distance-field label made from a configuration as a script's table makes
// it (the printable ASCII glyph set, the default of such a table) and drawn
// once, at 100, 200 and 400 points: the font and its atlas made from nothing
// (the cache purged before each), the preset glyphs and the label's own seven
// letters turned into distance fields, the pages uploaded and the label drawn.
// Counters: the atlas's pages and the glyphs it holds afterwards. Run under a
// display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

#include "bench/support/HiddenRenderer.h"

#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/label/Label.h"

using namespace stage2d;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_DistanceFieldLabel(benchmark::State& state) {
    Renderer* renderer = ensureHiddenRenderer();
    const TTFConfig config(kFont, static_cast<float>(state.range(0)), GlyphCollection::PRINTABLE_ASCII, nullptr, true);
    for (auto _ : state) {
        FontAtlasCache::purgeCachedData();
        Label* label = Label::createWithTTF(config, "Xiangqi");
        if (!label) {
            std::fprintf(stderr, "cannot open %s\n", kFont);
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
BENCHMARK(BM_DistanceFieldLabel)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
