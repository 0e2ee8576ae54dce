/*
 * Writes small Lua scripts into a scratch folder, builds components from them and checks how the
 * returned tables are used. Lifecycle calls on a component must reach the functions of its own
 * table with the component as self, and functions named in that table must be callable through the
 * component's proxy. Scripts that yield no table must leave a component that can still be called
 * without effect. Components come from make, and each test releases the reference it was given.
 */
#include <string>

#include "EngineFixture.h"
#include "scripting/lua/ComponentLua.h"
#include "scripting/lua/tolua/tolua.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

class ComponentLuaTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tolua_open(L);
        tolua_usertype(L, "cc.ComponentLua");  // as the component's group declares it
        lua_settop(L, 0);
    }

    // A component kept alive by the test.
    ComponentLua* make(const std::string& name) {
        ComponentLua* component = ComponentLua::create(name);
        // Adds the test's own reference beside the one the autorelease pool drops later; every
        // make needs a matching release.
        component->retain();
        return component;
    }
};

TEST_F(ComponentLuaTest, LifecycleCallsReachTheScriptTableWithTheComponent) {
    ScratchFolder folder;
    folder.write("mover.lua",
                 "local M = {}\n"
                 "function M.onEnter(self) log = (log or '') .. 'enter ' .. tolua.type(self) .. ';' end\n"
                 "function M.update(self, dt) log = log .. 'update ' .. dt .. ';' end\n"
                 "function M.onExit(self) log = log .. 'exit;' end\n"
                 "return M");
    // Only the .luac name exists while .lua is requested below, the reverse of the mover case, so
    // the extension fallback is tested in both directions.
    folder.write("still.luac", "return {onEnter = function() log = (log or '') .. 'still;' end}");
    ComponentLua* mover = make(folder.file("mover.luac"));  // only the text file exists
    ComponentLua* still = make(folder.file("still.lua"));
    EXPECT_TRUE(mover->isLoaded());
    EXPECT_EQ(mover->getScriptFileName(), folder.file("mover.lua"));
    EXPECT_TRUE(still->isLoaded());

    mover->onEnter();
    // The script's update appends to log without a nil guard, so onEnter has to run first to
    // create it.
    mover->update(0.5f);
    mover->onExit();
    still->update(1.0f);  // no update function: nothing, and the stack stays as it was
    EXPECT_EQ(lua_gettop(L), 0);
    still->onEnter();
    EXPECT_EQ(global("log"), "enter cc.ComponentLua;update 0.5;exit;still;");

    mover->getScriptObject();
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    mover->release();
    still->release();
    PoolManager::getInstance()->getCurrentPool()->clear();  // the last references: the components go
    // Counts the entries left in the registry's component table; 0 means both components removed
    // theirs when they were destroyed.
    EXPECT_EQ(stack->executeString("local n = 0 for _ in pairs(debug.getregistry().component) do n = n + 1 end "
                                   "return n"),
              0);
}

TEST_F(ComponentLuaTest, EachProxyKeepsItsOwnFunctionsAndTheClassIsUntouched) {
    ScratchFolder folder;
    folder.write("a.lua", "return {name = function() return 'a' end}");
    // These keys would act as metamethods or class entries if they were copied into the shared
    // metatable. With __index in effect, b.missing would give 'hijacked' instead of nil.
    folder.write("b.lua",
                 "return {name = function() return 'b' end, __index = function() return 'hijacked' end,"
                 " __gc = function() end, ['.collector'] = function() end}");
    ComponentLua* a = make(folder.file("a.lua"));
    ComponentLua* b = make(folder.file("b.lua"));
    stack->pushObject(a, "cc.ComponentLua");
    lua_setglobal(L, "a");
    stack->pushObject(b, "cc.ComponentLua");
    lua_setglobal(L, "b");
    // A chunk that returns true comes back as 1. The rawget calls bypass inheritance, so they look
    // only at what the metatable itself holds.
    EXPECT_EQ(
        stack->executeString("return a:name() == 'a' and b:name() == 'b' and a.missing == nil and b.missing == nil"
                             " and rawget(getmetatable(a), 'name') == nil"
                             " and rawget(getmetatable(a), '.collector') == nil"),
        1);
    a->release();
    b->release();
}

TEST_F(ComponentLuaTest, ScriptsThatGiveNoTableLeaveAnIdleComponent) {
    ScratchFolder folder;
    folder.write("number.lua", "return 5");
    folder.write("broken.lua", "return {");
    folder.write("failing.lua", "error('no')");
    // Four ways to end without a table: a wrong return type, a syntax error, a runtime error and
    // an absent file. In each one onEnter must do nothing harmful and getScriptObject must push
    // nil.
    for (const char* name : {"number.lua", "broken.lua", "failing.lua", "missing.lua"}) {
        ComponentLua* component = make(folder.file(name));
        EXPECT_FALSE(component->isLoaded()) << name;
        component->onEnter();
        component->getScriptObject();
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_settop(L, 0);
        component->release();
    }
}

}  // namespace
}  // namespace stage2d::test
