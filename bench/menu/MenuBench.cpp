// A tap on a menu of N items (N = 100, 1,000, 10,000): a touch that begins
// and ends on the last item in child order, so the menu tests every item
// (visibility, state, the point against the item's box through the camera)
// before it finds it, then activates it. The touch goes through the
// director's event dispatcher to the running scene, as the GL view sends it.
// Reported per tap and per item ("ns_per_item").
//
// Run under a virtual screen: xvfb-run -a -s "-screen 0 1280x1024x24" menu_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "../renderer/DirectorWindow.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"

namespace stage2d {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;

bench::DirectorWindow* g_window = nullptr;

void BM_MenuTap(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    Scene* scene = Scene::create();
    Menu* menu = Menu::create();
    long activations = 0;
    // Items of 8 x 5 in rows of 100 over the window's middle.
    for (int i = 0; i < count; ++i) {
        MenuItem* item = MenuItem::create([&activations](Ref*) { ++activations; });
        item->setContentSize(Size(8, 5));
        item->setPosition(Vec2(static_cast<float>(-450 + (i % 100) * 9), static_cast<float>(300 - (i / 100) * 6)));
        menu->addChild(item);
    }
    scene->addChild(menu);
    g_window->show(scene);
    g_window->frame();  // the scene's transforms

    auto* last = static_cast<Node*>(menu->getChildren().back());
    const Vec2 centre = last->convertToWorldSpace(Vec2(4, 2.5f));
    Touch touch;
    touch.setTouchInfo(0, centre.x, static_cast<float>(kHeight) - centre.y);
    EventTouch began;
    began.setTouches({&touch});
    began.setEventCode(EventTouch::EventCode::BEGAN);
    EventTouch ended;
    ended.setTouches({&touch});
    ended.setEventCode(EventTouch::EventCode::ENDED);
    EventDispatcher* dispatcher = g_window->director()->getEventDispatcher();
    for (auto _ : state) {
        dispatcher->dispatchEvent(&began);
        dispatcher->dispatchEvent(&ended);
    }
    if (activations != state.iterations()) state.SkipWithError("the last item was not activated by every tap");
    state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_window->show(Scene::create());
    PoolManager::getInstance()->getCurrentPool()->clear();
}

BENCHMARK(BM_MenuTap)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage2d

int main(int argc, char** argv) {
    stage2d::bench::DirectorWindow window("menu bench", stage2d::kWidth, stage2d::kHeight);
    if (!window.isOpen()) return 1;
    stage2d::g_window = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
