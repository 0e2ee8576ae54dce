// Labels: a 10,000-character paragraph (half Latin, half Chinese, about 2,500
// distinct characters) at 24 points, wrapped at 800 points, laid out and drawn
// the first time (every glyph rasterised into a new atlas) and again with the
// atlas filled; the layout alone next to Pango laying out the same text at the
// same size and width (line breaking and glyph positions, no drawing); and
// setString of a 100-character label with its layout, as a frame would do it.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "PangoPeer.h"
#include "bench/support/HiddenRenderer.h"

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/StringUtils.h"
#include "renderer/core/Renderer.h"
#include "text/font/FontAtlasCache.h"
#include "text/label/Label.h"

using namespace stage2d;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr float kWrapWidth = 800.0f;

std::u32string paragraph32() {
    const std::u32string latin = U"The quick brown fox jumps over the lazy dog, 0123456789! ";
    std::u32string text;
    char32_t cjk = 0x4E00;
    while (text.size() < 10000) {
        text += latin;
        for (int i = 0; i < 50 && text.size() < 10000; ++i) {
            text.push_back(cjk);
            cjk = cjk == 0x4E00 + 2499 ? 0x4E00 : cjk + 1;
        }
    }
    text.resize(10000);
    return text;
}

// `count` characters of the paragraph from `start`, as UTF-8.
std::string paragraph(size_t start = 0, size_t count = 10000) {
    std::string utf8;
    StringUtils::UTF32ToUTF8(paragraph32().substr(start, count), utf8);
    return utf8;
}

Label* paragraphLabel(const std::string& text) {
    Label* label = Label::createWithTTF(text, kFont, 24);
    if (!label) {
        std::fprintf(stderr, "cannot open %s\n", kFont);
        std::exit(1);
    }
    label->setMaxLineWidth(kWrapWidth);
    return label;
}

void drawLabel(Renderer* renderer, Label* label) {
    label->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
    glFinish();
}

void BM_LabelParagraphFirstTime(benchmark::State& state) {
    Renderer* renderer = ensureHiddenRenderer();
    const std::string text = paragraph();
    for (auto _ : state) {
        // A purged cache makes the next label build its atlas from nothing.
        FontAtlasCache::purgeCachedData();
        Label* label = paragraphLabel(text);
        drawLabel(renderer, label);
        state.counters["lines"] = label->getStringNumLines();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}
BENCHMARK(BM_LabelParagraphFirstTime)->Unit(benchmark::kMillisecond);

void BM_LabelParagraphCached(benchmark::State& state) {
    Renderer* renderer = ensureHiddenRenderer();
    const std::string text = paragraph();
    Label* label = paragraphLabel(text);
    label->retain();
    drawLabel(renderer, label);
    for (auto _ : state) {
        label->updateContent();
        drawLabel(renderer, label);
    }
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_LabelParagraphCached)->Unit(benchmark::kMillisecond);

// Layout alone (line breaking, positions and quads), the atlas filled.
void BM_LabelParagraphLayout(benchmark::State& state) {
    ensureHiddenRenderer();
    const std::string text = paragraph();
    Label* label = paragraphLabel(text);
    label->retain();
    label->updateContent();
    for (auto _ : state) {
        label->updateContent();
        benchmark::DoNotOptimize(label->getStringNumLines());
    }
    state.counters["lines"] = label->getStringNumLines();
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_LabelParagraphLayout)->Unit(benchmark::kMillisecond);

// The peer: Pango laying out the same paragraph with the same font, size and
// wrap width (its font map caches glyphs across iterations, as the atlas does).
void BM_PangoParagraphLayout(benchmark::State& state) {
    const std::string text = paragraph();
    PangoPeer peer("WenQuanYi Micro Hei 24px");
    int lines = 0;
    for (auto _ : state) {
        lines = peer.layout(text, kWrapWidth);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_PangoParagraphLayout)->Unit(benchmark::kMillisecond);

// setString of a 100-character label and its layout, alternating two texts so
// that every call changes the text.
void BM_LabelSetString100(benchmark::State& state) {
    ensureHiddenRenderer();
    const std::string first = paragraph(0, 100);
    const std::string second = paragraph(300, 100);
    Label* label = Label::createWithTTF(first, kFont, 24);
    label->retain();
    label->setString(second);
    label->updateContent();
    bool flip = false;
    for (auto _ : state) {
        label->setString(flip ? second : first);
        label->updateContent();
        flip = !flip;
    }
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_LabelSetString100)->Unit(benchmark::kMicrosecond);

}  // namespace
