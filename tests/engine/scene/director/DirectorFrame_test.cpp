#include "core/base/GLPointConverter.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/DrivenGameClock.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// A view over the test's GL context: a 960 x 640 design, buffer swaps counted.
class CountingView : public GLView {
public:
    CountingView() {
        setFrameSize(960, 640);
        setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);
    }
    // Closing a view gives back the reference its user took (the director's).
    void end() override {
        ended = true;
        release();
    }
    bool isOpenGLReady() override { return ready; }
    void swapBuffers() override { ++swaps; }
    void setIMEKeyboardState(bool) override {}
    void* getNativeWindow() const override { return nullptr; }

    int swaps = 0;
    bool ended = false;
    bool ready = true;  // false: its window and GL context are gone
};

class DirectorFrameTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        view = new CountingView();
        director = Director::getInstance();
    }
    void TearDown() override {
        if (Director::hasInstance()) Director::getInstance()->release();
        view->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Frames take no time unless a test's update says so: whether a frame ran
    // past the animation interval decides when it is shown.
    test::DrivenGameClock clock;
    CountingView* view = nullptr;
    Director* director = nullptr;
};

void expectNear(const Vec2& actual, const Vec2& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST_F(DirectorFrameTest, ProjectionsAndPointConversionForA960By640Design) {
    int projectionEvents = 0;
    director->getEventDispatcher()->setEnabled(true);
    director->getEventDispatcher()->addCustomEventListener("director_projection_changed",
                                                           [&](EventCustom*) { ++projectionEvents; });
    director->setProjection(Director::Projection::_2D);  // no window size yet: nothing
    EXPECT_EQ(projectionEvents, 0);

    director->setOpenGLView(view);
    EXPECT_EQ(director->getWinSize(), Size(960, 640));
    EXPECT_EQ(getDirectorHooks(), director);
    EXPECT_EQ(getGLPointConverter(), director);
    EXPECT_EQ(projectionEvents, 1);  // taking the view applies the default (3D) projection

    EXPECT_NEAR(director->getZEye(), 553.346f, 0.001f);
    expectNear(director->convertToGL(Vec2(480, 320)), Vec2(480, 320), 0.01f);
    expectNear(director->convertToGL(Vec2(0, 0)), Vec2(0.79f, 639.47f), 0.01f);

    director->setProjection(Director::Projection::_2D);
    expectNear(director->convertToGL(Vec2(0, 0)), Vec2(0, 640), 0.001f);
    expectNear(director->convertToGL(Vec2(960, 640)), Vec2(960, 0), 0.001f);
    expectNear(director->convertToUI(Vec2(0, 0)), Vec2(0, 640), 0.001f);
    expectNear(convertPointToGL(Vec2(960, 0)), Vec2(960, 640), 0.001f);  // what touches use
    for (const Vec2& point : {Vec2(12, 34), Vec2(900, 600)}) {
        expectNear(director->convertToUI(director->convertToGL(point)), point, 0.01f);
    }
    EXPECT_EQ(projectionEvents, 2);
}

// A script may end the view in the middle of a frame (its window and GL
// context go at once): from then on nothing is drawn, so no GL call runs
// without a context.
TEST_F(DirectorFrameTest, NothingIsDrawnOnceTheViewHasEnded) {
    director->setOpenGLView(view);
    director->runWithScene(Scene::create());
    int draws = 0;
    director->getEventDispatcher()->addCustomEventListener("director_after_draw", [&](EventCustom*) { ++draws; });
    bool endNow = false;
    director->getScheduler()->schedulePerFrame(
        [&](float) {
            if (endNow) view->ready = false;
        },
        this, 0, false);
    director->mainLoop();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(view->swaps, 1);

    endNow = true;
    director->mainLoop();  // ended during this frame's update
    director->mainLoop();  // and a frame after it
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(view->swaps, 1);
    EXPECT_EQ(director->getTotalFrames(), 1u);
    view->ready = true;
}

TEST_F(DirectorFrameTest, FramesTickTheSchedulerUnlessPausedAndEndPurgesAtTheNextPass) {
    director->setOpenGLView(view);
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    int ticks = 0;
    director->getScheduler()->schedulePerFrame([&](float) { ++ticks; }, this, 0, false);

    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_TRUE(scene->isRunning());
    EXPECT_EQ(director->getDeltaTime(), 0.0f);  // the first frame after the start
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(view->swaps, 1);
    EXPECT_EQ(director->getTotalFrames(), 1u);

    director->pause();
    director->mainLoop();
    EXPECT_EQ(ticks, 1);  // paused: no tick, but the frame is drawn
    EXPECT_EQ(view->swaps, 2);
    director->resume();
    director->mainLoop();
    EXPECT_EQ(ticks, 2);

    director->stopAnimation();
    director->mainLoop();
    EXPECT_EQ(view->swaps, 3);  // stopped: nothing drawn
    director->startAnimation();

    director->end();
    EXPECT_TRUE(Director::hasInstance());
    director->mainLoop();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_TRUE(view->ended);
    EXPECT_EQ(view->swaps, 3);  // the purging pass draws nothing
    EXPECT_EQ(getDirectorHooks(), nullptr);
    EXPECT_EQ(getGLPointConverter(), nullptr);
}

// A frame that ran past the animation interval right after another did is
// handed to the driver and shown after the next frame's update, before that
// frame draws; any other frame is shown when it ends. The first frame of a
// new scene is shown at once, and a pass that draws nothing shows a frame
// kept before it.
TEST_F(DirectorFrameTest, AFrameInARunOfLongFramesIsShownAfterTheNextUpdate) {
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0f / 60);
    director->runWithScene(Scene::create());
    std::chrono::milliseconds work{0};
    bool replace = false;
    int swapsAtUpdate = -1;
    int swapsAtDraw = -1;
    director->getScheduler()->schedulePerFrame(
        [&](float) {
            swapsAtUpdate = view->swaps;
            clock.advance(work);
            if (replace) director->replaceScene(Scene::create());
        },
        this, 0, false);
    director->getEventDispatcher()->addCustomEventListener("director_after_visit",
                                                           [&](EventCustom*) { swapsAtDraw = view->swaps; });
    struct Frame {
        int workMs;
        bool replaceScene;
        int swapsAtUpdate, swapsAtDraw, swapsAfter;
    };
    const Frame frames[] = {
        {0, false, 0, 0, 1},   // a new scene: shown at once
        {20, false, 1, 1, 2},  // long after a short one: shown at once
        {20, false, 2, 2, 2},  // long after a long one: kept
        {20, false, 2, 3, 3},  // the kept one shown after this update, and this one kept
        {5, false, 3, 4, 5},   // short: the kept one, then this one
        {20, false, 5, 5, 6},
        {20, true, 6, 6, 7},   // a new scene asked for in the update: shown at once
        {20, false, 7, 7, 7},  // kept
    };
    int number = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE("frame " + std::to_string(++number));
        work = std::chrono::milliseconds(frame.workMs);
        replace = frame.replaceScene;
        director->mainLoop();
        EXPECT_EQ(swapsAtUpdate, frame.swapsAtUpdate);
        EXPECT_EQ(swapsAtDraw, frame.swapsAtDraw);
        EXPECT_EQ(view->swaps, frame.swapsAfter);
    }
    replace = false;

    director->stopAnimation();
    director->mainLoop();
    EXPECT_EQ(view->swaps, 8);  // the kept frame, though this pass draws nothing
    director->startAnimation();
    director->mainLoop();  // long after the last drawn one (also long): kept
    EXPECT_EQ(view->swaps, 8);

    director->pause();  // a paused frame has no update but draws: it shows the kept one first
    swapsAtDraw = -1;
    director->mainLoop();
    EXPECT_EQ(swapsAtDraw, 9);
    EXPECT_EQ(view->swaps, 10);  // paused frames take no time here
    director->resume();

    work = std::chrono::milliseconds(20);
    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(view->swaps, 11);  // the second one kept
    director->end();
    director->mainLoop();  // the purge shows it before the view goes
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_TRUE(view->ended);
    EXPECT_EQ(view->swaps, 12);
}

}  // namespace
}  // namespace stage2d
