// Runs the application loop for a number of frames on a real window and
// reports how evenly the frames start: the mean, the worst and the spread of
// the intervals between frame starts. Each frame clears and swaps, like a
// frame with an empty scene. The same frames are also run by a plain loop
// that sleeps a whole interval after each frame, for comparison.
//
// usage: frame_pacing_bench [frames] [interval in seconds]
#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLViewImpl.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

// Draws an empty frame and closes the window after the last one.
class EmptyFrames : public DirectorHooks {
public:
    EmptyFrames(GLViewImpl* view, int frames) : _view(view), _frames(frames) {}

    GLView* getOpenGLView() override { return _view; }
    void mainLoop() override {
        if (_ended) {
            return;  // the purge pass
        }
        starts.push_back(Clock::now());
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        _view->swapBuffers();
        if (static_cast<int>(starts.size()) == _frames) {
            glfwSetWindowShouldClose(_view->getWindow(), GLFW_TRUE);
        }
    }
    void end() override { _ended = true; }
    void setViewport() override {}
    void designResolutionChanged(const Size&) override {}
    void setDefaultViewport(const Rect&) override {}
    void dispatchEvent(Event*) override {}
    void dispatchCustomEvent(const std::string&, void*) override {}

    std::vector<Clock::time_point> starts;

private:
    GLViewImpl* _view;
    int _frames;
    bool _ended = false;
};

class BenchApplication : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

void report(const char* name, const std::vector<Clock::time_point>& starts) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        intervals.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
    }
    if (intervals.empty()) {
        std::printf("%-28s no intervals\n", name);
        return;
    }
    const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / intervals.size();
    double squares = 0;
    for (double interval : intervals) {
        squares += (interval - mean) * (interval - mean);
    }
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double p99 = sorted[static_cast<std::size_t>(0.99 * (sorted.size() - 1))];
    std::printf(
        "%-24s frames %4zu  mean %7.3f ms  worst %7.3f ms  median %7.3f ms  best %7.3f ms  p99 %7.3f ms"
        "  sd %6.3f ms\n",
        name, starts.size(), mean, sorted.back(), median, sorted.front(), p99, std::sqrt(squares / intervals.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    const float interval = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 1.0f / 60;

    BenchApplication app;
    app.setAnimationInterval(interval);
    GLViewImpl* view = GLViewImpl::createWithRect("frame pacing", Rect(0, 0, 480, 320));
    if (view == nullptr) {
        std::fprintf(stderr, "no window (is a display set?)\n");
        return 1;
    }
    view->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    glfwSwapInterval(0);  // pacing by the loop alone, not by the display

    EmptyFrames loop(view, frames);
    setDirectorHooks(&loop);
    app.run();
    setDirectorHooks(nullptr);
    std::printf("interval %lld ms (%.6f s asked)\n", static_cast<long long>(app.getAnimationIntervalMs()),
                static_cast<double>(interval));
    report("application loop", loop.starts);

    // The naive loop: a whole interval of sleep after every frame.
    EmptyFrames naive(view, frames);
    glfwSetWindowShouldClose(view->getWindow(), GLFW_FALSE);
    while (!view->windowShouldClose()) {
        naive.mainLoop();
        view->pollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(app.getAnimationIntervalMs()));
    }
    report("sleep a whole interval", naive.starts);
    view->release();
    return 0;
}
