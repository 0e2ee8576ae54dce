#include <chrono>
#include <string>

#include "BindingFixture.h"
#include "SceneBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "support/DrivenGameClock.h"

namespace {

class DirectorBindingTest : public BindingTest {
protected:
    void TearDown() override {
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(DirectorBindingTest, OneProxyNoBaseAndTheDirectorsState) {
    EXPECT_EQ(run("local d = cc.Director:getInstance()\n"
                  "assert(rawequal(d, cc.Director:getInstance()))\n"
                  "assert(d.retain == nil)\n"
                  "assert(d:getRunningScene() == nil)\n"
                  "assert(tolua.type(d:getScheduler()) == 'cc.Scheduler')\n"
                  "assert(d:init() == true and d:isValid())\n"
                  "d:setAnimationInterval(0.5)\n"
                  "assert(d:getAnimationInterval() == 0.5)\n"
                  "d:setDisplayStats(true)\n"
                  "assert(d:isDisplayStats())\n"
                  "d:pause()\n"
                  "assert(d:isPaused())\n"
                  "d:resume()\n"
                  "assert(not d:isPaused() and d:isNextDeltaTimeZero())\n"
                  "d:endToLua()\n"),
              "");
}

TEST_F(DirectorBindingTest, MatrixStacksAndErrorTexts) {
    EXPECT_EQ(run("local d = cc.Director:getInstance()\n"
                  "d:pushMatrix(0)\n"
                  "d:loadMatrix(0, {1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1})\n"
                  "local m = d:getMatrix(0)\n"
                  "assert(m[13] == 5 and m[14] == 6 and m[15] == 7)\n"
                  "d:popMatrix(0)\n"
                  "assert(d:getMatrix(0)[13] == 0)\n"
                  "assert(d:getMatrix(7)[13] == 0)  -- another kind reads the model-view top\n"
                  "d:initProjectionMatrixStack(2)\n"
                  "d:loadProjectionMatrix({2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1}, 1)"),
              "");
    EXPECT_EQ(run("cc.Director:getInstance():replaceScene(cc.Node:create())"),
              "invalid arguments in function 'lua_stage2d_Director_replaceScene'");
    EXPECT_EQ(run("cc.Director:getInstance():endToLua(1)"),
              "cc.Director:end has wrong number of arguments: 1, was expecting 0 \n");
    EXPECT_EQ(run("cc.Director:getInstance():setProjection()"),
              "cc.Director:setProjection has wrong number of arguments: 0, was expecting 1 \n");
}

// The director's loop from scripts: `frame()` is one pass of the main loop a
// quarter of a second after the last, on the director's clock.
class DirectorLoopTest : public SceneBindingTest {
protected:
    void SetUp() override {
        SceneBindingTest::SetUp();
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                auto* self = static_cast<DirectorLoopTest*>(lua_touserdata(S, lua_upvalueindex(1)));
                self->gameClock.advance(std::chrono::milliseconds(250));
                stage2d::Director::getInstance()->mainLoop();
                return 0;
            },
            1);
        lua_setglobal(L, "frame");
        logged().clear();
        stage2d::setLogRelay([](const char* line) { logged() += line; });
    }
    void TearDown() override {
        stage2d::setLogRelay(nullptr);
        SceneBindingTest::TearDown();
    }
    static std::string& logged() {
        static std::string text;
        return text;
    }

    stage2d::test::DrivenGameClock gameClock;
};

// A timer that ends the game and runs a pass itself: the nested pass purged
// the director while the outer pass was still drawing its frame (a use of
// freed memory). The nested pass is refused; the purge comes at the next pass.
TEST_F(DirectorLoopTest, APassAskedForInsideAPassIsRefused) {
    EXPECT_EQ(run("local director = cc.Director:getInstance()\n"
                  "local scheduler = director:getScheduler()\n"
                  "local id\n"
                  "fired = false\n"
                  "id = scheduler:scheduleScriptFunc(function()\n"
                  "  scheduler:unscheduleScriptEntry(id)\n"
                  "  fired = true\n"
                  "  director:endToLua()\n"
                  "  director:mainLoop()\n"
                  "  director:getRunningScene():getChildrenCount()\n"
                  "end, 0, false)\n"
                  "while not fired do frame() end\n"
                  "assert(director:getRunningScene() == scene)"),
              "");
    EXPECT_NE(logged().find("Director::mainLoop: called again from a handler"), std::string::npos) << logged();
    EXPECT_TRUE(stage2d::Director::hasInstance());
    EXPECT_EQ(run("scene = nil frame() collectgarbage()"), "");
    EXPECT_FALSE(stage2d::Director::hasInstance()) << "the purge asked for comes at the next pass";
    // The director's reference to the view, which ending a real view gives back.
    if (!stage2d::Director::hasInstance()) view->release();
}

// A script that takes the director's scheduler away (nil converts to null):
// the next frame stepped no scheduler, and a node made afterwards had none to
// schedule on. Null is refused; the scheduler in use stays.
TEST_F(DirectorLoopTest, TheDirectorKeepsItsSchedulerWhenGivenNil) {
    EXPECT_EQ(run("local director = cc.Director:getInstance()\n"
                  "local before = director:getScheduler()\n"
                  "director:setScheduler(nil)\n"
                  "assert(director:getScheduler() == before)\n"
                  "local node = cc.Node:create()\n"
                  "scene:addChild(node)\n"
                  "local updates = 0\n"
                  "node:scheduleUpdateWithPriorityLua(function() updates = updates + 1 end, 0)\n"
                  "frame() frame()\n"
                  "assert(updates == 2, updates)\n"
                  "node:removeFromParent()"),
              "");
    EXPECT_NE(logged().find("the director needs a scheduler"), std::string::npos) << logged();
}

// A timer that draws a frame itself: the frame ticked the scheduler inside its
// own tick, which ran the timer again, and so on without end (the timer
// here stops at a depth of 20). The nested frame is refused.
TEST_F(DirectorLoopTest, AFrameAskedForInsideAFrameIsRefused) {
    EXPECT_EQ(run("local director = cc.Director:getInstance()\n"
                  "local scheduler = director:getScheduler()\n"
                  "local depth, deepest = 0, 0\n"
                  "local id = scheduler:scheduleScriptFunc(function()\n"
                  "  if depth >= 20 then return end\n"
                  "  depth = depth + 1\n"
                  "  deepest = math.max(deepest, depth)\n"
                  "  director:drawScene()\n"
                  "  depth = depth - 1\n"
                  "end, 0, false)\n"
                  "local frames = director:getTotalFrames()\n"
                  "for i = 1, 3 do frame() end\n"
                  "scheduler:unscheduleScriptEntry(id)\n"
                  "assert(deepest == 1, deepest)\n"
                  "assert(director:getTotalFrames() == frames + 3)"),
              "");
    EXPECT_NE(logged().find("Director::drawScene: called again from a handler"), std::string::npos) << logged();
}

}  // namespace
