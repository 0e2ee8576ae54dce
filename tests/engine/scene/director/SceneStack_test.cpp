#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/LoggingScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace stage2d {
namespace {

using test::LoggingScene;
using Log = LoggingScene::Log;

std::string g_logged;

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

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

    // Two replacements before one frame: the first is dropped, and cleaned
    // up when the frame switches (a later request could still give it again).
    log.clear();
    director->replaceScene(c);
    director->replaceScene(d);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(frame(), (Log{"c cleanup", "b exit", "b cleanup", "d enter"}));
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
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(frame(), (Log{"c cleanup", "b cleanup", "d exit", "d cleanup", "a enter"}));
    EXPECT_EQ(director->getScenesStackSize(), 1u);
}

// A scene that leaves the stack and is given again before the frame switches
// never left: it is not cleaned up (it would run on without its updates and
// actions). A scene on the stack twice rests or runs as its top place says and
// is cleaned up when its last place goes.
TEST_F(SceneStackTest, AScenePutBackBeforeTheSwitchIsNotCleanedUp) {
    // Each step's requests (given a and b; the stack is r, a with a running),
    // then what they and the next frame log.
    using Requests = std::function<void(Scene*, Scene*)>;
    struct Step {
        Requests requests;
        Log logged;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a pending scene dropped, then given again",
         {{[this](Scene*, Scene* b) {
               director->replaceScene(b);
               director->replaceScene(make("c"));
               director->replaceScene(b);
           },
           {"c cleanup", "a exit", "a cleanup", "b enter"}}}},
        {"scenes popped from under the top, one pushed again",
         {{[this](Scene*, Scene* b) {
               director->pushScene(b);
               director->pushScene(make("c"));
           },
           {"a exit", "c enter"}},
          {[this](Scene*, Scene* b) {
               director->popToRootScene();
               director->pushScene(b);
           },
           {"a cleanup", "c exit", "c cleanup", "b enter"}}}},
        {"the running scene replaced by itself", {{[this](Scene* a, Scene*) { director->replaceScene(a); }, {}}}},
        {"the running scene pushed again, then popped twice",
         {{[this](Scene* a, Scene*) { director->pushScene(a); }, {}},
          {[this](Scene*, Scene*) { director->popScene(); }, {}},
          {[this](Scene*, Scene*) { director->popScene(); }, {"a exit", "a cleanup", "r enter"}}}},
        {"a resting scene pushed again over the top, then popped back to",
         {{[this](Scene*, Scene* b) { director->pushScene(b); }, {"a exit", "b enter"}},
          {[this](Scene* a, Scene*) { director->pushScene(a); }, {"b exit", "a enter"}},
          {[this](Scene*, Scene*) { director->popScene(); }, {"a exit", "b enter"}},
          {[this](Scene*, Scene*) { director->popScene(); }, {"b exit", "b cleanup", "a enter"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* r = make("r");
        Scene* a = make("a");
        Scene* b = make("b");
        director->replaceScene(r);
        Log all = frame();
        director->pushScene(a);
        const Log pushed = frame();
        all.insert(all.end(), pushed.begin(), pushed.end());
        // The requests and the frame after them.
        auto step = [&](const Requests& requests) {
            log.clear();
            requests(a, b);
            Log logged = log;
            const Log framed = frame();
            logged.insert(logged.end(), framed.begin(), framed.end());
            all.insert(all.end(), logged.begin(), logged.end());
            return logged;
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(step(c.steps[i].requests), c.steps[i].logged) << "step " << i;
        }
        // Once every scene of the case has left, each exited as often as it
        // entered and was cleaned up once.
        step([this](Scene*, Scene*) {
            director->popToRootScene();
            director->replaceScene(make("next"));
        });
        for (const char* name : {"r", "a", "b", "c"}) {
            auto count = [&all, name](const char* event) {
                return std::count(all.begin(), all.end(), std::string(name) + " " + event);
            };
            if (count("enter") == 0 && count("cleanup") == 0) continue;  // not used by this case
            EXPECT_EQ(count("enter"), count("exit")) << name;
            EXPECT_EQ(count("cleanup"), 1) << name;
        }
    }
}

// A node whose exit and clean-up run what the test gives them.
class HandlerNode : public Node {
public:
    std::function<void()> exiting;
    std::function<void()> cleaningUp;
    void onExit() override {
        Node::onExit();
        if (exiting) exiting();
    }
    void cleanup() override {
        Node::cleanup();
        if (cleaningUp) cleaningUp();
    }
};

// A logging scene that also tells when it is destroyed.
class GoingScene : public LoggingScene {
public:
    GoingScene(const std::string& name, Log* log, bool* gone) : LoggingScene(name, log), _gone(gone) {}
    ~GoingScene() override { *_gone = true; }

private:
    bool* _gone;
};

// Where a game asks for its title scene while the director resets: a
// "director_reset" listener, the notification node's exit or clean-up, or
// the exit or clean-up of a node of the running scene.
enum class ResetHandler { Listener, NotificationExit, NotificationCleanup, SceneNodeExit, SceneNodeCleanup };

constexpr ResetHandler kResetHandlers[] = {ResetHandler::Listener, ResetHandler::NotificationExit,
                                           ResetHandler::NotificationCleanup, ResetHandler::SceneNodeExit,
                                           ResetHandler::SceneNodeCleanup};

const char* nameOf(ResetHandler handler) {
    switch (handler) {
        case ResetHandler::Listener:
            return "reset listener";
        case ResetHandler::NotificationExit:
            return "notification exit";
        case ResetHandler::NotificationCleanup:
            return "notification cleanup";
        case ResetHandler::SceneNodeExit:
            return "running scene's node exit";
        case ResetHandler::SceneNodeCleanup:
            return "running scene's node cleanup";
    }
    return "";
}

// Makes `request` run from the handler, once.
void askDuringReset(Director* director, ResetHandler handler, const std::function<void()>& request) {
    auto once = std::make_shared<std::function<void()>>(request);
    auto run = [once] {
        if (*once) (*once)();
        *once = nullptr;
    };
    if (handler == ResetHandler::Listener) {
        director->getEventDispatcher()->addCustomEventListener("director_reset", [run](EventCustom*) { run(); });
        return;
    }
    auto* node = new HandlerNode();
    const bool onExit = handler == ResetHandler::NotificationExit || handler == ResetHandler::SceneNodeExit;
    (onExit ? node->exiting : node->cleaningUp) = run;
    if (handler == ResetHandler::NotificationExit || handler == ResetHandler::NotificationCleanup) {
        director->setNotificationNode(node);
    } else {
        director->getRunningScene()->addChild(node);
    }
    node->release();
}

struct SceneRequest {
    const char* what;
    void (*ask)(Director*, Scene*);
};

const SceneRequest kSceneRequests[] = {
    {"pushScene", [](Director* d, Scene* s) { d->pushScene(s); }},
    {"runWithScene", [](Director* d, Scene* s) { d->runWithScene(s); }},
    {"replaceScene", [](Director* d, Scene* s) { d->replaceScene(s); }},
};

// Restart, then show the title: the scene the handler asks for is held by the
// director alone, runs at the first frame after the restart and stays.
TEST_F(SceneStackTest, ASceneAskedForDuringARestartRunsAfterIt) {
    for (ResetHandler handler : kResetHandlers) {
        for (const SceneRequest& request : kSceneRequests) {
            SCOPED_TRACE(std::string(nameOf(handler)) + ", " + request.what);
            director->runWithScene(make("game"));
            frame();
            bool gone = false;
            Scene* title = new GoingScene("title", &log, &gone);
            askDuringReset(director, handler, [this, title, &request] {
                request.ask(director, title);
                title->release();  // the director's now
            });
            director->restart();
            log.clear();
            director->mainLoop();
            EXPECT_EQ(log, (Log{"game exit", "game cleanup"}));
            ASSERT_FALSE(gone);
            EXPECT_EQ(director->getNextScene(), title);
            EXPECT_EQ(director->getScenesStackSize(), 1u);

            EXPECT_EQ(frame(), (Log{"title enter"}));
            EXPECT_EQ(director->getRunningScene(), title);
            EXPECT_TRUE(title->isRunning());
            EXPECT_EQ(frame(), (Log{}));
            director->release();
            EXPECT_TRUE(gone);
            director = Director::getInstance();
            director->getEventDispatcher()->setEnabled(true);
        }
    }
}

// When the director ends no frame comes: the scene is dropped, with a line
// in the log, and goes with the director, never entered.
TEST_F(SceneStackTest, ASceneAskedForWhileTheDirectorEndsIsDropped) {
    for (ResetHandler handler : kResetHandlers) {
        SCOPED_TRACE(nameOf(handler));
        director->runWithScene(make("game"));
        frame();
        bool gone = false;
        Scene* title = new GoingScene("title", &log, &gone);
        askDuringReset(director, handler, [this, title] {
            director->runWithScene(title);
            title->release();
        });
        director->end();
        log.clear();
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        director->mainLoop();
        setLogRelay(nullptr);
        EXPECT_FALSE(Director::hasInstance());
        EXPECT_TRUE(gone);
        EXPECT_EQ(log, (Log{"game exit", "game cleanup"}));
        EXPECT_EQ(countOf(g_logged, "scene asked for while the director ends"), 1u) << g_logged;
        director = Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
    }
}

// Every way a node leaves with its scene (replaced, covered by a push,
// popped, popped to the root or to a level, the last scene popped, the
// director ending or restarting), the scenes and a node of each hear the exit
// transition start before each exit.
TEST_F(SceneStackTest, EveryWayASceneLeavesStartsItsExitTransitionFirst) {
    struct Way {
        const char* what;
        std::function<void(Director*, Scene* fresh)> leave;
        bool endsLoop = false;  // the director ends or restarts
    };
    const Way ways[] = {
        {"replace", [](Director* d, Scene* fresh) { d->replaceScene(fresh); }},
        {"push", [](Director* d, Scene* fresh) { d->pushScene(fresh); }},
        {"pop", [](Director* d, Scene*) { d->popScene(); }},
        {"pop to root", [](Director* d, Scene*) { d->popToRootScene(); }},
        {"pop to level 1", [](Director* d, Scene*) { d->popToSceneStackLevel(1); }},
        {"pop to level 0", [](Director* d, Scene*) { d->popToSceneStackLevel(0); }, true},
        {"pop the last scene",
         [](Director* d, Scene*) {
             d->popScene();
             d->setNextScene();
             d->popScene();
         },
         true},
        {"end", [](Director* d, Scene*) { d->end(); }, true},
        {"restart", [](Director* d, Scene*) { d->restart(); }, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        std::vector<std::string> faults;
        std::vector<std::string> exited;
        auto watch = [&faults, &exited](Node* node, const std::string& name) {
            auto started = std::make_shared<bool>(false);
            node->setOnEnterCallback([started] { *started = false; });
            node->setonExitTransitionDidStartCallback([started] { *started = true; });
            node->setOnExitCallback([started, name, &faults, &exited] {
                if (!*started) faults.push_back(name + " exited without its exit transition's start");
                exited.push_back(name);
            });
        };
        Scene* root = make("root");
        Scene* top = make("top");
        Scene* fresh = make("fresh");
        for (auto [scene, name] : {std::pair{root, "root"}, {top, "top"}, {fresh, "fresh"}}) {
            watch(scene, name);
            Node* child = Node::create();
            watch(child, std::string(name) + "'s child");
            scene->addChild(child);
        }
        director->runWithScene(root);
        frame();
        director->pushScene(top);
        frame();
        exited.clear();
        way.leave(director, fresh);
        // The frame's switch, or the director's end or restart (a loop pass
        // that draws nothing).
        if (way.endsLoop) {
            director->mainLoop();
        } else {
            director->setNextScene();
        }
        EXPECT_FALSE(exited.empty());
        // What still runs leaves too.
        if (Director::hasInstance()) {
            director->end();
            director->mainLoop();
        }
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        for (Scene* scene : scenes) scene->release();
        scenes.clear();
        if (!Director::hasInstance()) {
            director = Director::getInstance();
            director->getEventDispatcher()->setEnabled(true);
        }
    }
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
