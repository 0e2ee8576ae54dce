#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "support/ScriptHarness.h"

class ConversionTest : public testing::Test {
protected:
    void SetUp() override {
        tolua_open(L);
        toluafix_open(L);
    }

    // Leaves the values of `expression` on an empty stack; returns their count.
    int eval(const std::string& expression) {
        lua_settop(L, 0);
        std::string chunk = "return " + expression;
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << expression;
        return lua_gettop(L);
    }

    // Stores the value on top in global `name` and runs `check` (asserts in Lua).
    void checkTop(const char* name, const std::string& check) {
        lua_setglobal(L, name);
        EXPECT_EQ(luaL_dostring(L, check.c_str()), LUA_OK) << lua_tostring(L, -1);
    }

    stage2d::test::ScriptHarness script;
    lua_State* L = script.L;
};
