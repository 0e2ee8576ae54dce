#pragma once
// The script engine as the program makes it (installed in the engine manager,
// its stack held only by the engine), with a log recorder. No binding groups
// are registered here: the stack's own behaviour is under test.

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "foundation/base/Ref.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d::test {

// A plain engine object.
class Probe : public Ref {
public:
    static Probe* make() { return new Probe(); }
};

inline std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        loggedLines().clear();
        setLogRelay([](const char* line) { loggedLines().emplace_back(line); });
        engine = LuaEngine::getInstance();
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
        PoolManager::getInstance()->getCurrentPool()->clear();
        stack = engine->getLuaStack();
        L = stack->getState();
    }

    void TearDown() override {
        ScriptHandlerMgr::destroyInstance();
        ScriptEngineManager::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        setLogRelay(nullptr);
    }

    // The text of a global after tostring ("nil" when unset).
    std::string global(const char* name) {
        lua_getglobal(L, name);
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return text;
    }

    // Keeps the function a chunk returns under a new function id.
    int functionId(const char* code) {
        EXPECT_EQ(luaL_dostring(L, code), LUA_OK) << lua_tostring(L, -1);
        const int id = toluafix_ref_function(L, lua_gettop(L), 0);
        lua_settop(L, 0);
        return id;
    }

    bool logged(const std::string& part) const {
        for (const std::string& line : loggedLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    LuaEngine* engine = nullptr;
    LuaStack* stack = nullptr;
    lua_State* L = nullptr;
};

}  // namespace stage2d::test
