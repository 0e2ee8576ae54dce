// System-font text of 64K, 128K and 256K characters at 12 points: one word as
// long as the text (a run of one letter, as an encoded blob or a hostile
// script's string) and prose of short words, each on one line and in a box
// 800 points wide. Measured (the layout alone, as the size of a label's text
// is asked for) and made into a label (measured, drawn into a bitmap and
// uploaded; a bitmap past the limits is refused instead, which the label then
// tries again wrapped at the widest texture). The time per million characters
// shows whether the cost grows with the length or faster.
//
// Two shapes a player's text can take, at 8K, 32K and 128K units, each made
// into a label: one letter followed by that many combining marks (one
// grapheme, which no line break cuts), and that many lines of "abc" in a box
// of 400 x 300 points, which shows a few dozen of them (aligned to its top,
// where only the lines that fill the box need laying out, and centred, where
// every line is measured to find the middle). The time per thousand units
// shows whether the cost grows with the count or faster.
//
// Piles of every kind of mark, selector and joiner on one letter, 16K and 64K
// characters of each, made into a label. Run under a display (xvfb-run -a).

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "bench/support/HiddenRenderer.h"
#include "tests/support/MarkPiles.h"

#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/texture/Texture2D.h"
#include "text/label/Label.h"

using namespace stage2d;

namespace {

constexpr float kFontSize = 12.0f;
constexpr float kBoxWidth = 800.0f;
const char* const kFontName = "DejaVu Sans";

enum Shape { kWordOnOneLine, kWordInABox, kProseOnOneLine, kProseInABox };

std::string textOf(Shape shape, std::size_t characters) {
    if (shape == kWordOnOneLine || shape == kWordInABox) return std::string(characters, 'x');
    static const char* const words[] = {"the ",   "general ", "keeps ", "to ",    "his ",  "palace ",
                                        "while ", "the ",     "horse ", "jumps ", "over ", "the river "};
    std::string text;
    for (std::size_t i = 0; text.size() < characters; ++i) text += words[i % 12];
    text.resize(characters);
    return text;
}

// The context and the GPU's limits, as the engine asks for them: a label too
// wide for a bitmap is wrapped again at the largest texture's width.
void ensureEngineContext() {
    static const bool ready = [] {
        ensureHiddenRenderer();
        Configuration::getInstance()->gatherGPUInfo();
        return true;
    }();
    (void)ready;
}

float boxWidthOf(Shape shape) { return shape == kWordInABox || shape == kProseInABox ? kBoxWidth : 0.0f; }

void perCharacter(benchmark::State& state, std::size_t characters) {
    state.counters["per_Mchar"] =
        benchmark::Counter(static_cast<double>(characters) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SystemFontTextMeasured(benchmark::State& state) {
    ensureEngineContext();
    const auto shape = static_cast<Shape>(state.range(1));
    const std::string text = textOf(shape, static_cast<std::size_t>(state.range(0)));
    FontDefinition definition;
    definition._fontName = kFontName;
    definition._fontSize = static_cast<int>(kFontSize);
    definition._dimensions = Size(boxWidthOf(shape), 0);
    Size size;
    for (auto _ : state) {
        size = Texture2D::getStringSize(text.c_str(), definition);
        benchmark::DoNotOptimize(size);
    }
    state.counters["height"] = size.height;
    perCharacter(state, text.size());
}

void BM_SystemFontLabelMade(benchmark::State& state) {
    ensureEngineContext();
    const auto shape = static_cast<Shape>(state.range(1));
    const std::string text = textOf(shape, static_cast<std::size_t>(state.range(0)));
    float height = 0;
    for (auto _ : state) {
        Label* label = Label::createWithSystemFont(text, kFontName, kFontSize, Size(boxWidthOf(shape), 0));
        height = label->getContentSize().height;  // lays it out; 0 when refused
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["height"] = height;
    perCharacter(state, text.size());
}

void shapesAndSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"chars", "shape"});
    for (int shape : {kWordOnOneLine, kWordInABox, kProseOnOneLine, kProseInABox}) {
        for (int characters : {64 << 10, 128 << 10, 256 << 10}) benchmark->Args({characters, shape});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SystemFontTextMeasured)->Apply(shapesAndSizes);
BENCHMARK(BM_SystemFontLabelMade)->Apply(shapesAndSizes);

enum PlayerShape { kMarksOnOneLetter, kLinesInABox, kLinesCentredInABox };

std::string playerTextOf(PlayerShape shape, std::size_t units) {
    std::string text;
    if (shape == kMarksOnOneLetter) {
        text = "a";
        // Acute, grave, dot below, diaeresis.
        static const char* const marks[] = {"\xcc\x81", "\xcc\x80", "\xcc\xa3", "\xcc\x88"};
        for (std::size_t i = 0; i < units; ++i) text += marks[i % 4];
    } else {
        for (std::size_t i = 0; i < units; ++i) text += "abc\n";
    }
    return text;
}

void BM_SystemFontPlayerTextLabelMade(benchmark::State& state) {
    ensureEngineContext();
    const auto shape = static_cast<PlayerShape>(state.range(1));
    const auto units = static_cast<std::size_t>(state.range(0));
    const std::string text = playerTextOf(shape, units);
    const Size box = shape == kMarksOnOneLetter ? Size::ZERO : Size(400, 300);
    const bool centred = shape == kLinesCentredInABox;
    float height = 0;
    for (auto _ : state) {
        Label* label = Label::createWithSystemFont(text, kFontName, kFontSize, box,
                                                   centred ? TextHAlignment::CENTER : TextHAlignment::LEFT,
                                                   centred ? TextVAlignment::CENTER : TextVAlignment::TOP);
        height = label->getContentSize().height;  // lays it out; 0 when refused
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["height"] = height;
    state.counters["per_Kunit"] =
        benchmark::Counter(static_cast<double>(units) * static_cast<double>(state.iterations()) / 1e3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void playerShapesAndCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"units", "shape"});
    for (int shape : {kMarksOnOneLetter, kLinesInABox, kLinesCentredInABox}) {
        for (int units : {8 << 10, 32 << 10, 128 << 10}) benchmark->Args({units, shape});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SystemFontPlayerTextLabelMade)->Apply(playerShapesAndCounts);

// Every kind of pile a player may paste on one letter (a mark repeated, two
// of one class alternating, each combining class, enclosing marks, Hebrew,
// Arabic, Thai and Devanagari marks, selectors, joiners), 16K and 64K
// characters of it on the letter, made into a label. The time should not grow
// with the pile: a letter shows its first marks only.
void BM_SystemFontMarkPileLabelMade(benchmark::State& state) {
    ensureEngineContext();
    const test::Pile& pile = test::kPiles[state.range(0)];
    const std::string text = test::piled(pile, static_cast<std::size_t>(state.range(1)));
    float height = 0;
    for (auto _ : state) {
        Label* label = Label::createWithSystemFont(text, kFontName, kFontSize);
        height = label->getContentSize().height;  // lays it out; 0 when refused
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetLabel(pile.what);
    state.counters["height"] = height;
}

void pilesAndLengths(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"pile", "chars"});
    for (int pile = 0; pile < static_cast<int>(std::size(test::kPiles)); ++pile) {
        for (int characters : {16 << 10, 64 << 10}) benchmark->Args({pile, characters});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SystemFontMarkPileLabelMade)->Apply(pilesAndLengths);

}  // namespace
