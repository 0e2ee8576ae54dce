#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"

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

}  // namespace
