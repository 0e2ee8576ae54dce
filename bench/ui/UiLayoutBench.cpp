// Cost per widget of a layout pass: a row (HBox), a column (VBox) and a
// relative box whose widgets form a chain, each placed below the one before
// it by name. No GL: the pass only moves widgets. Report: ns per widget (the
// "ns_per_widget" counter) should stay flat from 1,000 to 100,000 widgets.
#include <benchmark/benchmark.h>

#include "foundation/base/AutoreleasePool.h"
#include "ui/layout/Boxes.h"

#include <string>

namespace stage2d {
namespace {

template <class Box>
Box* filledBox(int count, bool chain) {
    Box* box = Box::create(Size(1000, 1000));
    box->retain();
    for (int i = 0; i < count; ++i) {
        ui::Widget* widget = ui::Widget::create();
        widget->setContentSize(Size(10, 10));
        box->addChild(widget);
        if (chain) {
            auto* parameter = dynamic_cast<ui::RelativeLayoutParameter*>(widget->getLayoutParameter());
            // Appended, not "w" + ...: GCC 12 at -O3 reads that as an overlapping copy.
            parameter->setRelativeName(std::string("w").append(std::to_string(i)));
            if (i > 0) {
                parameter->setRelativeToWidgetName(std::string("w").append(std::to_string(i - 1)));
                parameter->setAlign(ui::RelativeLayoutParameter::RelativeAlign::BELOW_CENTER);
            } else {
                parameter->setAlign(ui::RelativeLayoutParameter::RelativeAlign::PARENT_TOP_LEFT);
            }
        }
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    return box;
}

template <class Box>
void layoutPass(benchmark::State& state, bool chain) {
    const int count = static_cast<int>(state.range(0));
    Box* box = filledBox<Box>(count, chain);
    for (auto _ : state) {
        box->forceDoLayout();
        PoolManager::getInstance()->getCurrentPool()->clear();  // the pass's manager
    }
    state.counters["widgets"] = count;
    state.counters["ns_per_widget"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    box->release();
}

void BM_HBoxLayout(benchmark::State& state) { layoutPass<ui::HBox>(state, false); }
void BM_VBoxLayout(benchmark::State& state) { layoutPass<ui::VBox>(state, false); }
void BM_RelativeChainLayout(benchmark::State& state) { layoutPass<ui::RelativeBox>(state, true); }

BENCHMARK(BM_HBoxLayout)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VBoxLayout)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelativeChainLayout)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage2d
