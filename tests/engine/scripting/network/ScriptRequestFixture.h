#pragma once
// Script requests run in the test's own process: the installed script engine,
// the real HTTP client and the loopback server, the answers carried to the
// scripts by a scheduler the test ticks, with the script runner's hooks
// (ProgramHooks), as in the runner.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "network/HttpClient.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/network/ScriptNetworkModule.h"
#include "support/LoopbackServer.h"
#include "support/ProgramHooks.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {

class ScriptRequestTest : public testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance();
        engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        PoolManager::getInstance()->getCurrentPool()->clear();
        L = engine->getLuaStack()->getState();
        tolua_open(L);
        register_script_network_module(L);
    }

    void TearDown() override {
        network::HttpClient::destroyInstance();
        ScriptHandlerMgr::destroyInstance();
        ScriptEngineManager::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Runs `code` with the global `base` the server's address: "" or the error.
    std::string run(const std::string& code) {
        lua_pushstring(L, server.url("").c_str());
        lua_setglobal(L, "base");
        std::string error;
        if (luaL_dostring(L, code.c_str()) != LUA_OK) error = lua_tostring(L, -1);
        lua_settop(L, 0);
        return error;
    }

    // The global as text ("nil" when it is not set).
    std::string global(const char* name) {
        lua_getglobal(L, name);
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return text;
    }

    // Ticks until `done` holds; the deadline only ends a failing test.
    template <class Condition>
    bool tickUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler.update(0.001f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Ticks until no request is pending.
    bool tickUntilAnswered() {
        return tickUntil([] { return pendingScriptHttpRequests() == 0; });
    }

    // Waits, without ticking, until `count` answers wait for the engine
    // thread, then hands them all over in one tick.
    bool answerInOneTick(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (scheduler.pendingEngineThreadFunctionCount() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (scheduler.pendingEngineThreadFunctionCount() != count) return false;
        scheduler.update(0.001f);
        return true;
    }

    Scheduler scheduler;
    ProgramHooks hooks{scheduler};
    ScratchFolder root;
    LoopbackServer server{root.path().string()};
    LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
};

}  // namespace stage2d::test
