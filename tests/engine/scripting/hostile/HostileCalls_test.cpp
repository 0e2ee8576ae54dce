// Calls every function registered for scripts with hostile arguments (wrong
// types, NaN, infinities, huge numbers and strings, cyclic and huge tables,
// the receiver itself) on live objects, on objects made with "new" and on
// objects whose engine object is gone. A Lua error is a fine answer; a
// sanitizer report or a crash fails the test. The calls are made by
// hostile_calls.lua beside this file; each test below is one share of the
// classes, so that each ctest entry stays short.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <lua.hpp>
#include <string>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "platform/FileUtils.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/node/Scene.h"
#include "scripting/bindings/ScriptInterface.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "support/DesignView.h"
#include "support/GLContext.h"
#include "support/KeptSearchPaths.h"
#include "support/Paths.h"
#include "support/ScratchFolder.h"

namespace {

struct Share {
    const char* group;  // "cc", "ccui", "other" (every other module) or "functions" (plain functions)
    int part;
    int parts;
};

std::string shareName(const testing::TestParamInfo<Share>& info) {
    return std::string(info.param.group) + "_" + std::to_string(info.param.part + 1) + "_of_" +
           std::to_string(info.param.parts);
}

class HostileCalls : public stage2d::test::GLContextTest, public testing::WithParamInterface<Share> {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        // Whatever the calls write (files, preferences, caches) lands in the
        // scratch folder, never in the build or the user's folders.
        const std::string home = folder.path().string();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
            setenv(name, home.c_str(), 1);
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        stage2d::FileUtils::getInstance()->setDefaultResourceRootPath(home + "/");
        stage2d::FileUtils::getInstance()->setSearchPaths({home});
        stage2d::FileUtils::getInstance()->setWritablePath(home + "/");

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
        scene = stage2d::Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        object_to_luaval(L, "cc.Scene", scene);
        lua_setglobal(L, "scene");
        // drain(): ends the frame's autorelease pool. frame(): one pass of the
        // director's loop on a fixed step (scheduler, then the scene drawn).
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

    void TearDown() override {
        lua_settop(L, 0);
        luaL_dostring(L, "scene = nil collectgarbage()");
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        view->release();
        stage2d::setScriptRegistrations(nullptr);
        std::filesystem::current_path(previousFolder);
    }

    stage2d::test::KeptSearchPaths keptPaths;
    stage2d::test::ScratchFolder folder;
    std::filesystem::path previousFolder;
    stage2d::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    stage2d::test::DesignView* view = nullptr;
    stage2d::Director* director = nullptr;
    stage2d::Scene* scene = nullptr;
};

TEST_P(HostileCalls, NoFunctionCrashesOrCorruptsMemory) {
    const Share share = GetParam();
    const auto driver = stage2d::test::sourceDir() / "tests/engine/scripting/hostile/hostile_calls.lua";
    const auto inventory = stage2d::test::binaryDir() / "tests/engine/scripting/hostile/binding_inventory.lua";
    ASSERT_EQ(luaL_loadfile(L, driver.c_str()), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
    lua_getfield(L, -1, "run");
    lua_pushstring(L, inventory.c_str());
    lua_pushstring(L, share.group);
    lua_pushinteger(L, share.part);
    lua_pushinteger(L, share.parts);
    ASSERT_EQ(lua_pcall(L, 4, 1, 0), LUA_OK) << lua_tostring(L, -1);

    lua_getfield(L, -1, "missing");
    const std::string missing = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_getfield(L, -1, "summary");
    const std::string summary = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_getfield(L, -1, "functions");
    const lua_Integer functions = lua_tointeger(L, -1);
    lua_pop(L, 2);

    // What the descriptions promise must be there to be called.
    EXPECT_EQ(missing, "");
    EXPECT_GT(functions, 0);
    std::printf("%s\n", summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shares, HostileCalls,
                         testing::Values(Share{"cc", 0, 12}, Share{"cc", 1, 12}, Share{"cc", 2, 12}, Share{"cc", 3, 12},
                                         Share{"cc", 4, 12}, Share{"cc", 5, 12}, Share{"cc", 6, 12}, Share{"cc", 7, 12},
                                         Share{"cc", 8, 12}, Share{"cc", 9, 12}, Share{"cc", 10, 12},
                                         Share{"cc", 11, 12}, Share{"ccui", 0, 3}, Share{"ccui", 1, 3},
                                         Share{"ccui", 2, 3}, Share{"other", 0, 1}, Share{"functions", 0, 1}),
                         shareName);

}  // namespace
