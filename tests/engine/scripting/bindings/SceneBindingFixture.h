#pragma once
// Scripts that drive widgets in a running scene: the script engine as the
// program makes it, with the optional modules open ("ccui", the extension
// classes), over the test's GL context, and a director running `scene` (a
// global of the scripts) over a 960 x 640 view. In the scripts, points are in
// GL coordinates:
//   tap(x, y)                one finger (id 1) down and up through the view;
//   touch(phase, id, x, y)   one phase of a finger: "began", "moved" or "ended";
//   step(dt)                 one step of the director's scheduler by dt seconds;
//   frame()                  one pass of the director's loop on a fixed step
//                            (the scheduler, then the scene drawn);
//   drain()                  ends the frame's autorelease pool: a script's own
//                            new objects then live only as long as their owners
//                            keep them.
// A fixture that needs the director set up further before the scene runs
// does so in prepareDirector().

#include <gtest/gtest.h>

#include <cstdint>
#include <lua.hpp>
#include <string>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "support/ScriptHarness.h"

class SceneBindingTest : public stage2d::test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        openEngine();
    }

    void TearDown() override {
        run("scene = nil collectgarbage()");
        closeEngine();
    }

    // Called once the director has the view, before the scene runs.
    virtual void prepareDirector() {}

    // What SetUp does once the GL context is current: a fresh script state,
    // director and scene. A test may close the engine and open it again.
    void openEngine() {
        stage2d::GL::invalidateStateCache();
        stage2d::setScriptRegistrations([](lua_State* state) {
            stage2d::registerScriptInterface(state);
            register_optional_modules(state);
        });
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getState();
        view = new stage2d::test::DesignView();
        director = stage2d::Director::getInstance();
        director->setOpenGLView(view);
        prepareDirector();
        director->getEventDispatcher()->setEnabled(true);
        scene = stage2d::Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        object_to_luaval(L, "cc.Scene", scene);
        lua_setglobal(L, "scene");
        installTouches();
        lua_pushcfunction(L, [](lua_State* S) -> int {
            stage2d::Director::getInstance()->getScheduler()->update(static_cast<float>(luaL_checknumber(S, 1)));
            return 0;
        });
        lua_setglobal(L, "step");
        lua_pushcfunction(L, [](lua_State*) -> int {
            stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
            return 0;
        });
        lua_setglobal(L, "drain");
        lua_pushcfunction(L, [](lua_State*) -> int {
            if (!stage2d::Director::hasInstance()) return 0;
            stage2d::Director* d = stage2d::Director::getInstance();
            d->getScheduler()->update(1.0f / 60.0f);
            d->drawScene();
            return 0;
        });
        lua_setglobal(L, "frame");
        lua_settop(L, 0);
    }

    // What TearDown does after the scripts have let go of their objects.
    void closeEngine() {
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        view->release();
        stage2d::setScriptRegistrations(nullptr);
    }

    std::string run(const std::string& code) { return stage2d::test::ScriptHarness::errorOfChunk(L, code); }

    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    stage2d::test::DesignView* view = nullptr;
    stage2d::Director* director = nullptr;
    stage2d::Scene* scene = nullptr;

    using Phase = void (stage2d::GLView::*)(int, intptr_t[], float[], float[]);

    // The view of the fixture a closure holds as its first upvalue (a light
    // userdata of the fixture).
    static stage2d::GLView* viewOf(lua_State* S) {
        return static_cast<SceneBindingTest*>(lua_touserdata(S, lua_upvalueindex(1)))->view;
    }

    // One finger through the view at a point in GL coordinates (y up).
    static void feed(stage2d::GLView* target, Phase phase, intptr_t id, float x, float y) {
        float ys = stage2d::test::DesignView::kHeight - y;
        (target->*phase)(1, &id, &x, &ys);
    }

private:
    void installTouches() {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                const auto x = static_cast<float>(luaL_checknumber(S, 1));
                const auto y = static_cast<float>(luaL_checknumber(S, 2));
                feed(viewOf(S), &stage2d::GLView::handleTouchesBegin, 1, x, y);
                feed(viewOf(S), &stage2d::GLView::handleTouchesEnd, 1, x, y);
                return 0;
            },
            1);
        lua_setglobal(L, "tap");
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                const std::string phase = luaL_checkstring(S, 1);
                const auto id = static_cast<intptr_t>(luaL_checkinteger(S, 2));
                const auto x = static_cast<float>(luaL_checknumber(S, 3));
                const auto y = static_cast<float>(luaL_checknumber(S, 4));
                if (phase == "began") feed(viewOf(S), &stage2d::GLView::handleTouchesBegin, id, x, y);
                if (phase == "moved") feed(viewOf(S), &stage2d::GLView::handleTouchesMove, id, x, y);
                if (phase == "ended") feed(viewOf(S), &stage2d::GLView::handleTouchesEnd, id, x, y);
                return 0;
            },
            1);
        lua_setglobal(L, "touch");
    }
};
