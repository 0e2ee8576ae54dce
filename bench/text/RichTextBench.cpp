// Rich text: 2,000 words of markup (bold, italic, colours, links; Latin and
// Chinese, in paragraphs) read and laid out at a width of 600 in a font file
// at 16 points, against Pango reading and laying out the same markup in the
// same font, size and width. Caches are warm on both sides: the engine's
// glyph atlas is filled by a first layout, Pango's font map by a first run.
// Run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "PangoPeer.h"
#include "bench/support/HiddenContext.h"

#include "foundation/base/AutoreleasePool.h"
#include "ui/richtext/RichElement.h"
#include "ui/richtext/RichText.h"

using namespace stage2d;
using ui::RichText;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr float kFontSize = 16.0f;
constexpr float kWidth = 600.0f;
constexpr int kWords = 2000;

// The same text in the engine's markup and in Pango's: words in turn plain,
// bold, italic, coloured, linked (the anchor colour, blue) and Chinese (two
// characters a word); a paragraph break every 100 words.
struct Markup {
    std::string engine;
    std::string pango;
};

Markup makeMarkup() {
    static const char* const latin[] = {"quick", "brown", "fox",  "jumps", "over",  "the", "lazy", "dog",
                                        "while", "rich",  "text", "wraps", "lines", "at",  "any",  "width"};
    static const char* const chinese[] = {"象棋", "将军", "马走", "日字", "炮打", "隔子", "车行", "直路"};
    Markup markup;
    for (int i = 0; i < kWords; ++i) {
        const std::string word = i % 7 == 6 ? chinese[(i / 7) % 8] : latin[i % 16];
        std::string engine;
        std::string pango;
        switch (i % 6) {
            case 1:
                engine = pango = "<b>" + word + "</b>";
                break;
            case 2:
                engine = pango = "<i>" + word + "</i>";
                break;
            case 3:
                engine = "<font color='#ff8000'>" + word + "</font>";
                pango = "<span foreground='#ff8000'>" + word + "</span>";
                break;
            case 4:
                engine = "<a href='https://example.com/" + std::to_string(i) + "'>" + word + "</a>";
                pango = "<span foreground='#0000FF'>" + word + "</span>";
                break;
            default:
                engine = pango = word;
        }
        const bool paragraphEnd = i % 100 == 99;
        markup.engine += engine + (paragraphEnd ? "<br/>" : " ");
        markup.pango += pango + (paragraphEnd ? "\n" : " ");
    }
    return markup;
}

RichText* layOut(const std::string& markup) {
    ValueMap settings;
    settings[RichText::KEY_FONT_FACE] = Value(kFont);
    settings[RichText::KEY_FONT_SIZE] = Value(kFontSize);
    RichText* richText = RichText::createWithXML(markup, settings);
    if (!richText) {
        std::fprintf(stderr, "the markup does not parse\n");
        std::exit(1);
    }
    richText->ignoreContentAdaptWithSize(false);
    richText->setContentSize(Size(kWidth, 10000));
    richText->formatText();
    return richText;
}

void BM_RichTextMarkupLayout(benchmark::State& state) {
    ensureHiddenContext();
    const std::string markup = makeMarkup().engine;
    layOut(markup);  // fills the glyph atlas
    PoolManager::getInstance()->getCurrentPool()->clear();
    size_t renderers = 0;
    std::set<float> lines;
    for (auto _ : state) {
        RichText* richText = layOut(markup);
        renderers = richText->getProtectedChildren().size();
        lines.clear();
        for (Node* renderer : richText->getProtectedChildren()) lines.insert(renderer->getPositionY());
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["renderers"] = static_cast<double>(renderers);
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_RichTextMarkupLayout)->Unit(benchmark::kMillisecond);

// One text run of N characters (words of the system font, no markup) laid out
// at a width of 600: the run is split line by line. Time per character should
// not grow with N.
void BM_RichTextLongRun(benchmark::State& state) {
    ensureHiddenContext();
    static const char* const words[] = {"quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(state.range(0)); ++i) text += std::string(words[i % 8]) + " ";
    text.resize(static_cast<size_t>(state.range(0)));
    size_t renderers = 0;
    for (auto _ : state) {
        RichText* richText = RichText::create();
        richText->ignoreContentAdaptWithSize(false);
        richText->setContentSize(Size(kWidth, 10000));
        richText->pushBackElement(ui::RichElementText::create(0, Color3B::WHITE, 255, text, "Verdana", kFontSize));
        richText->formatText();
        renderers = richText->getProtectedChildren().size();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["lines"] = static_cast<double>(renderers);
    state.counters["per_char"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RichTextLongRun)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_PangoMarkupLayout(benchmark::State& state) {
    const std::string markup = makeMarkup().pango;
    PangoPeer peer("WenQuanYi Micro Hei 16px");
    peer.layout(markup, kWidth, true);
    int lines = 0;
    for (auto _ : state) {
        lines = peer.layout(markup, kWidth, true);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_PangoMarkupLayout)->Unit(benchmark::kMillisecond);

}  // namespace
