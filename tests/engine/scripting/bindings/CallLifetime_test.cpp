// Objects destroyed while a bound function converts its arguments: a table's
// __index (or a ".c_instance" look-up) may release the receiver or an object
// argument converted before it. The call must raise the runtime's "no longer
// exists" error instead of reaching freed memory (the suite runs under ASan).

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scene/director/Director.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/ScriptHarness.h"

namespace {

// The script engine installed as the program installs it, so that a destroyed
// object's proxy stops referring to it. `drain()` empties the autorelease
// pool: an object a script retained once is then destroyed by its release().
class CallLifetimeTest : public testing::Test {
protected:
    void SetUp() override {
        stage2d::setScriptRegistrations([](lua_State* state) { stage2d::registerScriptInterface(state); });
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getState();
        stage2d::Director::getInstance();
        lua_pushcfunction(L, [](lua_State*) -> int {
            stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
            return 0;
        });
        lua_setglobal(L, "drain");
        // freeing(object, result): a table whose every field read releases
        // `object` once (its last reference) and reads `result`.
        ASSERT_EQ(run("function freeing(object, result)\n"
                      "  local freed = false\n"
                      "  return setmetatable({}, {__index = function(_, key)\n"
                      "    if not freed then freed = true object:release() end\n"
                      "    if key == '.c_instance' then return result end\n"
                      "    return result or 1\n"
                      "  end})\n"
                      "end\n"
                      "function owned(object) object:retain() drain() return object end"),
                  "");
    }

    void TearDown() override {
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::setScriptRegistrations(nullptr);
    }

    std::string run(const std::string& code) { return stage2d::test::ScriptHarness::errorOfChunk(L, code); }

    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

TEST_F(CallLifetimeTest, AConversionThatDestroysTheReceiverOrAnArgumentRaisesInsteadOfCalling) {
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        // Generated method: the position table's __index frees the node.
        {"local n = owned(cc.Node:create())\n"
         "n:setPosition(freeing(n))",
         "invalid 'self' in function 'lua_stage2d_Node_setPosition': the object no longer exists"},
        // Generated method: the child's ".c_instance" look-up frees the parent.
        {"local parent = owned(cc.Node:create())\n"
         "local child = cc.Node:create()\n"
         "parent:addChild(freeing(parent, child))",
         "invalid 'self' in function 'lua_stage2d_Node_addChild': the object no longer exists"},
        // The same through a form that converts in protected mode (a string beside the table).
        {"local parent = owned(cc.Node:create())\n"
         "local child = cc.Node:create()\n"
         "parent:addChild(freeing(parent, child), 0, 'name')",
         "invalid 'self' in function 'lua_stage2d_Node_addChild': the object no longer exists"},
        // Hand-written method.
        {"local n = owned(cc.Node:create())\n"
         "n:setContentSize(freeing(n))",
         "invalid 'self' in function 'lua_stage2d_Node_setContentSize': the object no longer exists"},
        {"local n = owned(cc.Node:create())\n"
         "n:setAnchorPoint(freeing(n))",
         "invalid 'self' in function 'lua_stage2d_Node_setAnchorPoint': the object no longer exists"},
        // Generated static function: the rectangle frees the node converted before it.
        {"local target = owned(cc.Node:create())\n"
         "cc.Follow:create(target, freeing(target))",
         "invalid argument #2 in function 'lua_stage2d_Follow_create': the object no longer exists"},
        // Generated static function, both arguments objects.
        {"local target = owned(cc.Node:create())\n"
         "cc.TargetedAction:create(target, freeing(target, cc.DelayTime:create(1)))",
         "invalid argument #2 in function 'lua_stage2d_TargetedAction_create': the object no longer exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

TEST_F(CallLifetimeTest, NothingChangesWhenTheConversionsLeaveTheObjectsAlive) {
    EXPECT_EQ(run("local n = owned(cc.Node:create())\n"
                  "local reads = 0\n"
                  "local p = setmetatable({}, {__index = function(_, k) reads = reads + 1 return 5 end})\n"
                  "assert(rawequal(n:setPosition(p), n) and reads == 2)\n"
                  "assert(n:getPositionX() == 5 and n:getPositionY() == 5)\n"
                  "n:setContentSize(p)\n"
                  "assert(n:getContentSize().width == 5)\n"
                  "local follow = cc.Follow:create(n, p)\n"
                  "assert(tolua.type(follow) == 'cc.Follow')\n"
                  "n:release()"),
              "");
    // An object already gone when it is converted still reads as nil, as before
    // (a follow of no node is refused: nil).
    EXPECT_EQ(run("local target = owned(cc.Node:create())\n"
                  "target:release()\n"
                  "assert(cc.Follow:create(target) == nil)"),
              "");
}

}  // namespace
