// Cost of the director's event dispatch and of an empty frame.
//
// Touches: a running scene holds N nodes in a few branches, each node with a
// one-by-one touch listener at scene-graph priority whose began callback does
// not claim the touch, so every listener is called for every touch. Reported
// per dispatch and per listener ("ns_per_listener"); "Resorted" marks the
// scene's order dirty before each dispatch, so the dispatcher walks the scene
// graph and sorts again. Frame: one Director::mainLoop pass of an empty scene
// (clear, scheduler tick, camera, render of no commands) on a hidden window.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include "bench/support/WindowView.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"

#include <cstdio>
#include <cstdlib>

namespace stage2d {
namespace {

// A running scene with `count` listening nodes, 100 to a branch.
struct ListeningScene {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    long calls = 0;

    explicit ListeningScene(int count) {
        scene->retain();
        director->getEventDispatcher()->setEnabled(true);
        Node* branch = nullptr;
        for (int i = 0; i < count; ++i) {
            if (i % 100 == 0) {
                branch = Node::create();
                branch->setLocalZOrder(i % 7 - 3);
                scene->addChild(branch);
            }
            Node* node = Node::create();
            node->setLocalZOrder(i % 5 - 2);
            branch->addChild(node);
            auto* listener = EventListenerTouchOneByOne::create();
            listener->touchBegan = [this](Touch*, Event*) {
                ++calls;
                return false;
            };
            director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        }
        director->runWithScene(scene);
        director->setNextScene();  // enter: the listeners run from now on
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    ~ListeningScene() {
        director->release();
        scene->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

void dispatchTouches(benchmark::State& state, bool resort) {
    ListeningScene listening(static_cast<int>(state.range(0)));
    EventDispatcher* dispatcher = listening.director->getEventDispatcher();
    Touch touch;
    touch.setTouchInfo(0, 100, 100);
    EventTouch event;
    event.setTouches({&touch});
    event.setEventCode(EventTouch::EventCode::BEGAN);
    dispatcher->dispatchEvent(&event);  // the first sort
    listening.calls = 0;
    for (auto _ : state) {
        if (resort) dispatcher->setDirtyForNode(listening.scene);
        dispatcher->dispatchEvent(&event);
    }
    if (listening.calls != state.iterations() * state.range(0)) state.SkipWithError("not every listener was called");
    state.counters["ns_per_listener"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TouchDispatchSceneGraph(benchmark::State& state) { dispatchTouches(state, false); }
void BM_TouchDispatchSceneGraphResorted(benchmark::State& state) { dispatchTouches(state, true); }

BENCHMARK(BM_TouchDispatchSceneGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TouchDispatchSceneGraphResorted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_EmptySceneFrame(benchmark::State& state) {
    if (!glfwInit()) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(960, 640, "director bench", nullptr, nullptr);
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    {
        Director* director = Director::getInstance();
        auto* view = new WindowView(window);
        director->setOpenGLView(view);
        view->release();
        director->runWithScene(Scene::create());
        director->mainLoop();
        for (auto _ : state) director->mainLoop();
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    glfwDestroyWindow(window);
}

BENCHMARK(BM_EmptySceneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage2d
