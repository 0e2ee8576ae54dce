#include "app/connections/EngineConnections.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actions/manager/ActionManager.h"
#include "audio/AudioScheduler.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/EventCustom.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "game/xiangqi/OpeningBook.h"
#include "network/EventDispatchHook.h"
#include "platform/desktop/MessageBox.h"
#include "renderer/core/ActiveTextureCache.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "scene/director/ActionRunner.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "text/font/TextServices.h"

namespace stage2d {
namespace {

std::vector<float> elements(const Mat4& matrix) { return std::vector<float>(matrix.m, matrix.m + 16); }

// What each lower layer reaches while a director lives, and that nothing
// points into it once it is gone.
TEST(EngineConnections, LowerLayersReachTheDirectorWhileItLives) {
    ASSERT_FALSE(Director::hasInstance());
    connectEngineBeforeDirector();
    Director* director = Director::getInstance();
    connectEngineToDirector();

    EXPECT_NE(dynamic_cast<ActionManager*>(director->getActionManager()), nullptr);
    EXPECT_EQ(Renderer::getActive(), director->getRenderer());
    EXPECT_EQ(activeTextureCache(), director->getTextureCache());
    EXPECT_EQ(textTextureCache(), director->getTextureCache());
    EXPECT_EQ(audio::scheduler(), director->getScheduler());
    EXPECT_EQ(getEngineThreadScheduler(), director->getScheduler());

    Mat4 moved;
    Mat4::createTranslation(3, 4, 5, &moved);
    director->pushMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW, moved);
    EXPECT_EQ(elements(glEnvironment().modelViewMatrix()), elements(moved));
    glEnvironment().pushIdentity(GLEnvironment::MatrixStack::ModelView);
    EXPECT_TRUE(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW).isIdentity());
    glEnvironment().popMatrix(GLEnvironment::MatrixStack::ModelView);
    EXPECT_EQ(elements(director->getMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW)), elements(moved));
    director->popMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
    EXPECT_EQ(glEnvironment().animationInterval(), director->getAnimationInterval());

    // Hot-update events reach the director's listeners.
    std::vector<std::string> heard;
    director->getEventDispatcher()->setEnabled(true);
    EventListenerCustom* listener =
        EventListenerCustom::create("update", [&](EventCustom* event) { heard.push_back(event->getEventName()); });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    EventCustom event("update");
    network::getEventDispatchFunction()(&event);
    EXPECT_EQ(heard, std::vector<std::string>{"update"});

    // The opening book's complaint becomes a message box.
    std::vector<std::string> boxes;
    setMessageBoxPresenter(
        [&](const std::string& message, const std::string& title) { boxes.push_back(message + "|" + title); });
    xiangqi::setBookFileReader([](const std::string&, std::vector<uint8_t>&) { return false; });
    xiangqi::loadBook();
    EXPECT_EQ(boxes, std::vector<std::string>{std::string(xiangqi::kBookReadError) + "|" + xiangqi::kBookFileName});
    xiangqi::setBookFileReader({});
    setMessageBoxPresenter(nullptr);

    // A restart makes a new texture cache: loads go to that one.
    director->restart();
    director->mainLoop();
    EXPECT_EQ(activeTextureCache(), director->getTextureCache());
    EXPECT_EQ(audio::scheduler(), director->getScheduler());

    disconnectEngine();
    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_EQ(Renderer::getActive(), nullptr);
    EXPECT_EQ(activeTextureCache(), nullptr);
    EXPECT_EQ(audio::scheduler(), nullptr);
    EXPECT_EQ(getEngineThreadScheduler(), nullptr);
    EXPECT_EQ(glEnvironment().frameCount(), 0u);
    EXPECT_TRUE(glEnvironment().modelViewMatrix().isIdentity());
}

// Other threads' work reaches the director's scheduler while the director
// lives and is refused from the moment its scheduler goes, before the shell
// disconnects anything.
TEST(EngineConnections, OtherThreadsPostToTheDirectorsSchedulerUntilItGoes) {
    ASSERT_FALSE(Director::hasInstance());
    connectEngineBeforeDirector();
    Director* director = Director::getInstance();
    const auto postFromThread = [](int& ran) {
        bool taken = false;
        std::thread([&] { taken = postToEngineThread([&ran] { ++ran; }); }).join();
        return taken;
    };
    int ran = 0;
    EXPECT_TRUE(postFromThread(ran));
    director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(ran, 1);

    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_FALSE(Director::hasInstance());
    EXPECT_FALSE(postFromThread(ran));
    EXPECT_EQ(ran, 1);

    // A director made later is followed as well.
    director = Director::getInstance();
    EXPECT_TRUE(postFromThread(ran));
    director->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(ran, 2);
    director->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(postFromThread(ran));
    disconnectEngine();
    discardClosedEngineThreadWork();
    EXPECT_EQ(ran, 2);
}

// Each kind of program installs the whole set a game has through its own
// installer: a director made under either finds every hook (the script
// runner's had no action runner, and a script's actions did nothing), and
// none is left behind once the program lets go of them.
TEST(EngineConnections, EveryKindOfProgramInstallsTheWholeSet) {
    struct Kind {
        const char* name;
        std::function<std::function<void()>(Scheduler&)> connect;  // gives back the undoing
    };
    const Kind kinds[] = {
        {"player",
         [](Scheduler&) {
             connectEngineBeforeDirector();
             return std::function<void()>(disconnectEngine);
         }},
        {"script runner",
         [](Scheduler& ticked) {
             auto connections = std::make_shared<std::unique_ptr<ScriptRunnerConnections>>(
                 std::make_unique<ScriptRunnerConnections>(ticked));
             return std::function<void()>([connections] { connections->reset(); });
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_FALSE(Director::hasInstance());
        Scheduler ticked;
        const std::function<void()> disconnect = kind.connect(ticked);
        Director* director = Director::getInstance();
        EXPECT_NE(dynamic_cast<ActionManager*>(director->getActionManager()), nullptr);
        EXPECT_EQ(activeTextureCache(), director->getTextureCache());
        EXPECT_EQ(textTextureCache(), director->getTextureCache());
        EXPECT_EQ(audio::scheduler(), director->getScheduler());
        EXPECT_EQ(glEnvironment().animationInterval(), director->getAnimationInterval());
        EXPECT_TRUE(network::getEventDispatchFunction());
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        disconnect();
        EXPECT_EQ(activeTextureCache(), nullptr);
        EXPECT_EQ(audio::scheduler(), nullptr);
        EXPECT_EQ(getEngineThreadScheduler(), nullptr);
        EXPECT_FALSE(getActionRunnerFactory());
        // A director made after the program let go has no runner of its own.
        director = Director::getInstance();
        EXPECT_EQ(director->getActionManager(), nullptr);
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        discardClosedEngineThreadWork();
    }
}

// The script runner ticks a scheduler of its own: other threads' work reaches
// that one, also once the script has made a director.
TEST(EngineConnections, TheScriptRunnersQueueStaysOnItsOwnScheduler) {
    Scheduler ticked;
    {
        ScriptRunnerConnections connections(ticked);
        EXPECT_EQ(getEngineThreadScheduler(), &ticked);
        Director* director = Director::getInstance();
        EXPECT_EQ(getEngineThreadScheduler(), &ticked);
        director->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(getEngineThreadScheduler(), &ticked);
    }
    EXPECT_EQ(getEngineThreadScheduler(), nullptr);
}

}  // namespace
}  // namespace stage2d
