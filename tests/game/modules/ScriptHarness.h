#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "game/modules/NativeModules.h"
#include "game/modules/ScriptPosition.h"
#include "game/xiangqi/Fen.h"
#include "scripting/lua/ScriptState.h"

namespace stage2d::testing {

// A main script state made like the engine's, with the native modules open.
// run() executes a chunk and gives back its results as tostring() texts, so a
// float 1 reads "1.0" and an integer 1 reads "1".
class ScriptHarness {
public:
    ScriptHarness() : L(createScriptState()) {
        if (!openNativeModules(L)) {
            ADD_FAILURE() << "opening the native modules failed: " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    ~ScriptHarness() { close(); }
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    std::vector<std::string> run(const std::string& code) {
        std::string message;
        std::vector<std::string> results;
        if (!execute(code, results, message)) ADD_FAILURE() << "script failed: " << message << "\n" << code;
        return results;
    }

    // The error a chunk raises, "" when it raises none.
    std::string errorOf(const std::string& code) {
        std::string message;
        std::vector<std::string> results;
        return execute(code, results, message) ? std::string() : message;
    }

    // Puts the position of `fen` into the position object in global `name`.
    void setPosition(const char* name, const char* fen) {
        lua_getglobal(L, name);
        // The script position is the first member of the object's memory.
        auto* position = static_cast<ScriptPosition*>(luaL_testudata(L, -1, "XiangqiMetatable"));
        lua_pop(L, 1);
        ASSERT_NE(position, nullptr) << name << " is not a position";
        xiangqi::XiangqiPosition read;
        std::string error;
        ASSERT_TRUE(xiangqi::readFen(fen, read, error)) << error;
        position->storeFrom(read);
    }

    void close() {
        if (L != nullptr) lua_close(L);
        L = nullptr;
    }

    lua_State* L;

private:
    bool execute(const std::string& code, std::vector<std::string>& results, std::string& message) {
        const int base = lua_gettop(L);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            const char* text = lua_tostring(L, -1);
            message = text != nullptr ? text : "(non-string error)";
            lua_settop(L, base);
            return false;
        }
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            results.emplace_back(luaL_tolstring(L, i, nullptr));
            lua_pop(L, 1);
        }
        lua_settop(L, base);
        return true;
    }
};

using Results = std::vector<std::string>;

}  // namespace stage2d::testing
