#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace stage2d {
namespace {

using Log = std::vector<std::string>;

// A scene that writes its life-cycle calls into a shared log.
class LoggingScene : public Scene {
public:
    LoggingScene(std::string name, Log* log) : _name(std::move(name)), _log(log) { init(); }
    void onEnter() override {
        _log->push_back(_name + " enter");
        Scene::onEnter();
    }
    void onExit() override {
        _log->push_back(_name + " exit");
        Scene::onExit();
    }
    void cleanup() override {
        _log->push_back(_name + " cleanup");
        Scene::cleanup();
    }

private:
    std::string _name;
    Log* _log;
};

class SceneStackTest : public testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override {
        director->release();
        for (Scene* scene : scenes) scene->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    Scene* make(const std::string& name) {
        scenes.push_back(new LoggingScene(name, &log));
        return scenes.back();
    }
    // What the frame does with a pending scene.
    Log frame() {
        log.clear();
        director->setNextScene();
        return log;
    }

    Director* director = nullptr;
    std::vector<Scene*> scenes;
    Log log;
};

TEST_F(SceneStackTest, PushPopReplaceEnterExitAndCleanupInOrder) {
    Scene* a = make("a");
    Scene* b = make("b");
    Scene* c = make("c");
    Scene* d = make("d");
    director->runWithScene(a);
    EXPECT_EQ(director->getRunningScene(), nullptr);  // not before the frame
    EXPECT_EQ(frame(), (Log{"a enter"}));
    EXPECT_EQ(director->getRunningScene(), a);

    director->pushScene(b);
    EXPECT_EQ(frame(), (Log{"a exit", "b enter"}));  // a pushed scene's predecessor is not cleaned up
    EXPECT_EQ(director->getScenesStackSize(), 2u);

    // Two replacements before one frame: the first is dropped with a cleanup.
    log.clear();
    director->replaceScene(c);
    director->replaceScene(d);
    EXPECT_EQ(log, (Log{"c cleanup"}));
    EXPECT_EQ(frame(), (Log{"b exit", "b cleanup", "d enter"}));
    EXPECT_EQ(director->getScenesStackSize(), 2u);

    director->popScene();
    EXPECT_EQ(frame(), (Log{"d exit", "d cleanup", "a enter"}));
    EXPECT_EQ(director->getRunningScene(), a);
}

TEST_F(SceneStackTest, PopToLevelCleansTheScenesAboveIt) {
    Scene* a = make("a");
    director->runWithScene(a);
    frame();
    for (const char* name : {"b", "c", "d"}) {
        director->pushScene(make(name));
        frame();
    }
    log.clear();
    director->popToSceneStackLevel(9);  // at or above the size: nothing
    director->popToSceneStackLevel(4);
    EXPECT_TRUE(log.empty());
    director->popToRootScene();
    EXPECT_EQ(log, (Log{"c cleanup", "b cleanup"}));
    EXPECT_EQ(frame(), (Log{"d exit", "d cleanup", "a enter"}));
    EXPECT_EQ(director->getScenesStackSize(), 1u);
}

TEST_F(SceneStackTest, FrameClockPauseAndResume) {
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    director->startAnimation();
    director->calculateDeltaTime();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);  // the first frame after a start
    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    director->resume();
    EXPECT_FALSE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_TRUE(director->isNextDeltaTimeZero());
    director->stopAnimation();
    director->setAnimationInterval(0.5f);  // stopped: only stored
    EXPECT_FALSE(director->isValid());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.5f);
}

std::string g_logged;

// An interval that is not a positive number of seconds would remove the frame
// cap (the loop spins): it is refused with a log line and the old one stays,
// running or stopped.
TEST_F(SceneStackTest, AnIntervalThatIsNoPositiveNumberIsRefused) {
    director->startAnimation();
    director->setAnimationInterval(0.02f);
    for (bool running : {true, false}) {
        if (!running) director->stopAnimation();
        for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 0.0f, -0.5f}) {
            SCOPED_TRACE(bad);
            g_logged.clear();
            setLogRelay([](const char* line) { g_logged += line; });
            director->setAnimationInterval(bad);
            setLogRelay(nullptr);
            EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.02f);
            EXPECT_NE(g_logged.find("animation interval"), std::string::npos) << g_logged;
        }
        EXPECT_EQ(director->isValid(), running);
    }
}

}  // namespace
}  // namespace stage2d
