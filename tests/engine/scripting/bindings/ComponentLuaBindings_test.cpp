// Script components from scripts: a component made from a file follows its
// node through the running scene, hands its table back to scripts, and its
// class sits under cc.Component in module "cc".

#include <string>

#include "EngineBindingFixture.h"
#include "core/base/Scheduler.h"
#include "scene/node/Scene.h"

namespace {

class ComponentLuaBindingTest : public EngineBindingTest {
protected:
    void SetUp() override {
        EngineBindingTest::SetUp();
        folder.write("mover.lua",
                     "local M = {}\n"
                     "function M.onEnter(self) calls[#calls + 1] = 'enter ' .. tolua.type(self) end\n"
                     "function M.update(self, dt) calls[#calls + 1] = 'update ' .. dt end\n"
                     "function M.onExit(self) calls[#calls + 1] = 'exit' end\n"
                     "M.tag = 'mover'\n"
                     "return M");
        ASSERT_EQ(run("calls = {}"), "");
    }

    std::string calls() {
        luaL_dostring(L, "local t = table.concat(calls, '; ') calls = {} return t");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return text;
    }
};

TEST_F(ComponentLuaBindingTest, AComponentFollowsItsNodeThroughTheRunningScene) {
    ASSERT_EQ(run("scene = cc.Scene:create()\nscene:retain()"), "");
    auto* scene = global<stage2d::Scene>("scene", "cc.Scene");
    ASSERT_NE(scene, nullptr);
    scene->onEnter();  // the running scene

    // Named with the other extension: create finds the text file.
    ASSERT_EQ(run("local c = cc.ComponentLua:create(scratch .. '/mover.luac')\n"
                  "assert(tolua.type(c) == 'cc.ComponentLua')\n"
                  "node = cc.Node:create()\n"
                  "assert(node:addComponent(c))\n"
                  "scene:addChild(node)\n"
                  "component = c"),
              "");
    EXPECT_EQ(calls(), "enter cc.ComponentLua");
    director->getScheduler()->update(0.5f);
    EXPECT_EQ(calls(), "update 0.5");
    EXPECT_EQ(run("node:removeFromParent()"), "");
    EXPECT_EQ(calls(), "exit");

    EXPECT_EQ(run("local t = component:getScriptObject()\n"
                  "assert(type(t) == 'table' and t.tag == 'mover')\n"
                  "assert(rawequal(t, component:getScriptObject()))\n"
                  "assert(select('#', component:getScriptObject()) == 1)\n"
                  // The proxy's own table answers first; the bound update is the class's.
                  "assert(rawequal(cc.ComponentLua.update(component, 2), component))\n"
                  // Asked from a coroutine, the table reaches the coroutine.
                  "local co = coroutine.wrap(function() return component:getScriptObject() end)\n"
                  "assert(rawequal(co(), t))"),
              "");
    EXPECT_EQ(calls(), "update 2.0");
    EXPECT_EQ(lua_gettop(L), 0);

    scene->onExit();
    EXPECT_EQ(run("scene:release()"), "");
}

TEST_F(ComponentLuaBindingTest, NewTakesTheFileNameAsItIs) {
    EXPECT_EQ(run("local c = cc.ComponentLua:new(scratch .. '/mover.lua')\n"
                  "assert(tolua.type(c) == 'cc.ComponentLua' and c:getScriptObject().tag == 'mover')\n"
                  "local other = cc.ComponentLua:new(scratch .. '/mover.luac')\n"
                  "assert(other:getScriptObject() == nil, 'no extension swap')\n"
                  "assert(cc.ComponentLua:create(scratch .. '/missing.lua'):getScriptObject() == nil)"),
              "");
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"cc.ComponentLua:new()", "cc.ComponentLua:ComponentLua has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.ComponentLua:create()", "cc.ComponentLua:create has wrong number of arguments: 0, was expecting 1\n "},
        {"cc.ComponentLua:create(scratch .. '/mover.lua'):getScriptObject(1)",
         "cc.ComponentLua:getScriptObject has wrong number of arguments: 1, was expecting 0 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

// Declared after its base (the generator's tests hold module "cc" to its fixed
// order), the class finds the component's functions and is taken wherever a
// cc.Component is asked for.
TEST_F(ComponentLuaBindingTest, TheClassStandsUnderItsBase) {
    EXPECT_EQ(run("local c = cc.ComponentLua:create(scratch .. '/mover.lua')\n"
                  "assert(rawequal(c:setName('brain'), c) and c:getName() == 'brain')\n"
                  "assert(c:isEnabled())\n"
                  "local n = cc.Node:create()\n"
                  "assert(n:addComponent(c) and rawequal(n:getComponent('brain'), c))\n"
                  "assert(rawequal(c:getOwner(), n))"),
              "");
}

}  // namespace
