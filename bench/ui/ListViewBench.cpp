// A list view of 10,000 text rows dragged every frame on a hidden window
// (xvfb-run -a): per frame, the CPU time of the drag step (a touch move
// through the view and the dispatcher: the list's scroll, its bar, its
// events) and of the scene's visit (the list culls the rows outside its
// window), the render commands the visit queued and the draws the renderer
// made. Target: step + visit <= 8 ms a frame; the commands stay those of
// the rows in sight, whatever the row count (compare 100 with 10,000).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include "bench/support/BenchScene.h"
#include "bench/support/WindowView.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "ui/list/ListView.h"
#include "ui/text/Text.h"

#include <ctime>
#include <string>

namespace stage2d {
namespace {

constexpr float kWidth = WindowView::kWidth;
constexpr float kHeight = WindowView::kHeight;

// What the player's start-up connects: the director's projection, and draws
// counted into its renderer.
struct BenchEnvironment : GLEnvironment {
    Mat4 projectionMatrix(std::size_t index) const override {
        return Director::getInstance()->getProjectionMatrix(index);
    }
    void addDrawnBatch(std::size_t vertices) override {
        Director::getInstance()->getRenderer()->addDrawnBatches(1);
        Director::getInstance()->getRenderer()->addDrawnVertices(static_cast<ssize_t>(vertices));
    }
};

void touch(GLView* view, void (GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y) {
    intptr_t id = 1;
    float xs = x;
    float ys = kHeight - y;
    (view->*phase)(1, &id, &xs, &ys);
}

void BM_ListViewDrag(benchmark::State& state) {
    if (!glfwInit()) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(static_cast<int>(kWidth), static_cast<int>(kHeight), "list view bench", nullptr, nullptr);
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    BenchEnvironment environment;
    setGLEnvironment(&environment);
    {
        Director* director = Director::getInstance();
        auto* view = new WindowView(window);
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();

        const int rows = static_cast<int>(state.range(0));
        ui::ListView* list = ui::ListView::create();
        list->setContentSize(Size(400, 600));
        list->setPosition(Vec2(280, 20));
        list->setItemsMargin(4);
        for (int i = 0; i < rows; ++i) list->pushBackCustomItem(ui::Text::create("Row " + std::to_string(i), "", 20));
        scene->addChild(list);
        list->jumpToPercentVertical(50);
        PoolManager::getInstance()->getCurrentPool()->clear();

        Renderer* renderer = director->getRenderer();
        Camera* camera = scene->getDefaultCamera();
        // The finger goes up and down between y 200 and 500, 10 points a frame.
        float y = 200;
        float dy = 10;
        touch(view, &GLView::handleTouchesBegin, 480, y);
        double stepSeconds = 0;
        double visitSeconds = 0;
        double commands = 0;
        double draws = 0;
        for (auto _ : state) {
            if (y + dy > 500 || y + dy < 200) dy = -dy;
            y += dy;
            const double start = bench::threadSeconds();
            touch(view, &GLView::handleTouchesMove, 480, y);
            const double stepped = bench::threadSeconds();

            Camera::setVisitingCamera(camera);
            director->pushProjectionMatrix(0);
            director->loadProjectionMatrix(camera->getViewProjectionMatrix(), 0);
            camera->apply();
            camera->clearBackground();
            scene->visit(renderer, Mat4(), 0);
            const double visited = bench::threadSeconds();
            ssize_t queued = 0;
            for (std::size_t q = 0; q < renderer->getRenderQueueCount(); ++q) {
                queued += renderer->getRenderQueue(static_cast<int>(q)).size();
            }
            renderer->clearDrawStats();
            renderer->render();
            camera->restore();
            director->popProjectionMatrix(0);
            Camera::setVisitingCamera(nullptr);
            glFinish();

            stepSeconds += stepped - start;
            visitSeconds += visited - stepped;
            commands += static_cast<double>(queued);
            draws += static_cast<double>(renderer->getDrawnBatches());
        }
        touch(view, &GLView::handleTouchesEnd, 480, y);
        const auto frames = static_cast<double>(state.iterations());
        state.counters["rows"] = rows;
        state.counters["step_cpu_ms"] = stepSeconds * 1e3 / frames;
        state.counters["visit_cpu_ms"] = visitSeconds * 1e3 / frames;
        state.counters["step_visit_cpu_ms"] = (stepSeconds + visitSeconds) * 1e3 / frames;
        state.counters["commands"] = commands / frames;
        state.counters["draws"] = draws / frames;

        director->release();
        view->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    setGLEnvironment(nullptr);
    glfwDestroyWindow(window);
}

BENCHMARK(BM_ListViewDrag)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace stage2d
