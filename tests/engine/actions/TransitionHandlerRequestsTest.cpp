// Scene requests that a transition's own scenes make from their handlers and
// that name the transition itself: the scene stack must stay on live scenes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ActionTestSupport.h"
#include "actions/transition/FadeTransitions.h"
#include "core/base/Scheduler.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/GLContext.h"

namespace stage2d::test {
namespace {

// A scene whose exit runs a request once, as a script's "exit" handler would.
class ExitRequestScene : public Scene {
public:
    ExitRequestScene() { init(); }
    void onExit() override {
        Scene::onExit();
        if (onExitRequest) std::exchange(onExitRequest, nullptr)();
    }

    std::function<void()> onExitRequest;
};

class TransitionHandlerRequestsTest : public ActionTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ensureGLContext(&error)) << error;
        ActionTest::SetUp();
        director = Director::getInstance();
        director->designResolutionChanged(Size(64, 48));
        director->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override {
        for (Scene* scene : scenes) scene->release();
        ActionTest::TearDown();
    }
    template <class Kind = Scene>
    Kind* make() {
        auto* scene = new Kind();
        if constexpr (std::is_same_v<Kind, Scene>) scene->init();
        scenes.push_back(scene);
        return scene;
    }
    // A frame without drawing: the scheduler's pass, the scene switch, and
    // the pool emptied as the main loop does.
    void frame(float dt) {
        director->getScheduler()->update(dt);
        if (director->getNextScene()) director->setNextScene();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    Director* director = nullptr;
    std::vector<Scene*> scenes;
};

// The outgoing scene's exit handler pushes the running scene, the transition
// that has just handed over: the director asked for the transition next while
// the stack gave its place to the incoming scene and let the transition go.
TEST_F(TransitionHandlerRequestsTest, ATransitionPushedAgainAsItHandsOverLeavesItsIncomingSceneRunning) {
    auto* a = make<ExitRequestScene>();
    director->runWithScene(a);
    frame(0);
    Scene* b = make();
    a->onExitRequest = [this] { director->pushScene(director->getRunningScene()); };
    director->pushScene(TransitionFade::create(1, b));
    for (int i = 0; i < 10; ++i) frame(0.25f);
    EXPECT_EQ(a->onExitRequest, nullptr) << "the handler ran";
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_TRUE(b->isRunning());
    EXPECT_FALSE(a->isRunning());
}

}  // namespace
}  // namespace stage2d::test
