#pragma once
// The script engine installed as the program installs it (its stack has the
// script interface, a destroyed object's proxy stops referring to it, engine
// callbacks reach script functions), over the test GL context, with a
// director that has taken over a 960 x 640 view, a log recorder and a
// scratch folder in the global `scratch`. `drain()` in scripts empties the
// autorelease pool: an object a script retained once is then destroyed by
// its release().

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scene/director/Director.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"
#include "support/ScriptHarness.h"

class EngineBindingTest : public stage2d::test::GLContextTest {
protected:
    using DesignView = stage2d::test::DesignView;

    static std::vector<std::string>& logLines() {
        static std::vector<std::string> lines;
        return lines;
    }

    void SetUp() override {
        stage2d::test::GLContextTest::SetUp();
        logLines().clear();
        stage2d::setLogRelay([](const char* line) { logLines().emplace_back(line); });
        stage2d::useScriptInterfaceForNewStacks();
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getState();
        view = new DesignView();
        director = stage2d::Director::getInstance();
        director->setOpenGLView(view);
        lua_pushcfunction(L, [](lua_State*) -> int {
            stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
            return 0;
        });
        lua_setglobal(L, "drain");
        lua_pushstring(L, folder.path().c_str());
        lua_setglobal(L, "scratch");
    }

    void TearDown() override {
        lua_settop(L, 0);
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        view->release();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::setScriptRegistrations(nullptr);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::setLogRelay(nullptr);
    }

    // Runs a chunk; returns "" or the error message without Lua's position
    // prefix (failed assertions keep it, to find the line).
    std::string run(const std::string& code) { return stage2d::test::ScriptHarness::errorOfChunk(L, code); }

    template <class T>
    T* global(const char* name, const char* luaType) {
        lua_getglobal(L, name);
        T* object = nullptr;
        const bool ok = luaval_to_object<T>(L, lua_gettop(L), luaType, &object);
        lua_pop(L, 1);
        return ok ? object : nullptr;
    }

    static bool logged(const std::string& part) {
        for (const std::string& line : logLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    stage2d::test::ScratchFolder folder;
    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    DesignView* view = nullptr;
    stage2d::Director* director = nullptr;
};
