#pragma once
// Scripts that build actions and run them on real nodes: the script engine as
// the program makes it (module "cc" and the hand-written functions), a
// director with the program's hooks (ProgramHooks: its runner is the action
// manager, the GL layer reads its matrices), and `tick(dt)` in the scripts,
// which steps the director's scheduler (and so the manager) by dt seconds.
// `node` is a running node; `makeNode()` gives more.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "actions/manager/ActionManager.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "support/GLContext.h"
#include "support/ProgramHooks.h"
#include "support/ScriptHarness.h"

class ActionBindingTest : public testing::Test {
protected:
    void SetUp() override {
        stage2d::setScriptRegistrations([](lua_State* state) { stage2d::registerScriptInterface(state); });
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getState();
        stage2d::Director::getInstance();
        hooks.directorMade();
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                static_cast<ActionBindingTest*>(lua_touserdata(S, lua_upvalueindex(1)))->pushRunningNode(S);
                return 1;
            },
            1);
        lua_setglobal(L, "makeNode");
        lua_pushcfunction(L, [](lua_State* S) -> int {
            stage2d::Director::getInstance()->getScheduler()->update(static_cast<float>(luaL_checknumber(S, 1)));
            return 0;
        });
        lua_setglobal(L, "tick");
        lua_settop(L, 0);
        ASSERT_EQ(run("node = makeNode()"), "");
    }

    void TearDown() override {
        if (auto* runner = stage2d::Director::getInstance()->getActionManager()) runner->removeAllActions();
        for (stage2d::Node* made : nodes) {
            made->onExit();
            made->release();
        }
        nodes.clear();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::setScriptRegistrations(nullptr);
    }

    // "" or the error: bound functions' errors without Lua's position, failed
    // assertions with it (to find the line).
    std::string run(const std::string& code) { return stage2d::test::ScriptHarness::errorOfChunk(L, code); }

    void pushRunningNode(lua_State* S) {
        stage2d::Node* made = stage2d::Node::create();
        made->retain();
        made->onEnter();
        nodes.push_back(made);
        object_to_luaval(S, "cc.Node", made);
    }

    // Made with the fixture, before the director: its construction reads the
    // action runner's factory.
    stage2d::test::ProgramHooks hooks;
    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    std::vector<stage2d::Node*> nodes;
};

// The same over the test's GL context, for scripts whose nodes show textures
// (sprites, labels, streaks): the running `node` is emptied and the textures
// go with the director at the end.
class GLActionBindingTest : public ActionBindingTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(stage2d::test::ensureGLContext(&error)) << error;
        stage2d::GL::invalidateStateCache();
        ActionBindingTest::SetUp();
    }
    void TearDown() override {
        run("node:removeAllChildren()");
        ActionBindingTest::TearDown();
        stage2d::Director::getInstance()->getTextureCache()->removeAllTextures();
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
    }
};
