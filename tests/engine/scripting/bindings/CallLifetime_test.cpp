// Objects released while a bound function runs: a table's __index (or a
// ".c_instance" look-up) may release the receiver or an object argument
// converted before it, and a Lua finalizer may run at any allocation. The
// call holds its receiver and object arguments, so it never reaches freed
// memory (the suite runs under ASan), and they go when it returns.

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

TEST_F(CallLifetimeTest, AConversionThatReleasesTheReceiverOrAnArgumentLeavesItAliveUntilTheCallEnds) {
    // Each conversion releases the last reference of `victim` (the receiver or
    // an object argument converted before it). The call holds the object, so
    // it completes on a live object, and the object goes when the call
    // returns (or, for an action's target, with the action).
    const char* const cases[] = {
        // Generated method: the position table's __index frees the node.
        "victim = owned(cc.Node:create())\n"
        "victim:setPosition(freeing(victim))\n"
        "assert(tolua.isnull(victim))",
        // Generated method: the child's ".c_instance" look-up frees the parent.
        "victim = owned(cc.Node:create())\n"
        "local child = cc.Node:create()\n"
        "victim:addChild(freeing(victim, child))\n"
        "assert(tolua.isnull(victim))",
        // The same through a form that converts in protected mode (a string beside the table).
        "victim = owned(cc.Node:create())\n"
        "local child = cc.Node:create()\n"
        "victim:addChild(freeing(victim, child), 0, 'name')\n"
        "assert(tolua.isnull(victim))",
        // Hand-written methods.
        "victim = owned(cc.Node:create())\n"
        "victim:setContentSize(freeing(victim))\n"
        "assert(tolua.isnull(victim))",
        "victim = owned(cc.Node:create())\n"
        "victim:setAnchorPoint(freeing(victim))\n"
        "assert(tolua.isnull(victim))",
        // Generated static function: the rectangle frees the node converted before it.
        "victim = owned(cc.Node:create())\n"
        "assert(tolua.type(cc.Follow:create(victim, freeing(victim))) == 'cc.Follow')\n"
        "drain()\n"
        "assert(tolua.isnull(victim))",
        // Generated static function, both arguments objects.
        "victim = owned(cc.Node:create())\n"
        "assert(cc.TargetedAction:create(victim, freeing(victim, cc.DelayTime:create(1))))\n"
        "drain()\n"
        "assert(tolua.isnull(victim))",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run(code), "");
    }
}

TEST_F(CallLifetimeTest, ACallThatRaisesGivesWhatItHeldBack) {
    // Each call holds `n` and then raises: from the end of a generated call,
    // from inside an unprotected conversion (a metamethod's error), and from a
    // hand-written function. Once the script lets go of `n`, it is gone: no
    // hold outlived its call.
    const char* const calls[] = {
        "n:setName({})",
        "n:setPosition(setmetatable({}, {__index = function() error('no field') end}))",
        "n:setContentSize()",
        "cc.Follow:create(n, setmetatable({}, {__index = function() error('no field') end}))",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(run(std::string("n = owned(cc.Node:create())\n"
                                  "assert(not pcall(function() ") +
                      call +
                      " end))\n"
                      "assert(n:getReferenceCount() == 1)\n"
                      "n:release()\n"
                      "assert(tolua.isnull(n))"),
                  "");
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
    // An object already gone when it is converted is reported as gone, as a
    // gone receiver is (it was read as nil).
    EXPECT_EQ(run("local target = owned(cc.Node:create())\n"
                  "target:release()\n"
                  "cc.Follow:create(target)"),
              "invalid argument #2 in function 'lua_stage2d_Follow_create': the object no longer exists");
}

}  // namespace
