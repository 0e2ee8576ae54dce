#pragma once
// A Lua state with the binding runtime open and a small class hierarchy:
// "cc.Node" <- "cc.Sprite", and an unrelated "cc.Other". Scripts run through
// run(), which returns the error text ("" on success).

#include <gtest/gtest.h>

#include <string>

#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"
#include "support/ScriptHarness.h"

class ToluaTest : public testing::Test {
protected:
    void SetUp() override {
        tolua_open(L);
        toluafix_open(L);
        tolua_usertype(L, "cc.Node");
        tolua_usertype(L, "cc.Sprite");
        tolua_usertype(L, "cc.Other");
        tolua_module(L, nullptr, 0);
        tolua_beginmodule(L, nullptr);
        tolua_module(L, "cc", 0);
        tolua_beginmodule(L, "cc");
        tolua_cclass(L, "Node", "cc.Node", "", nullptr);
        tolua_beginmodule(L, "Node");
        tolua_function(L, "name", [](lua_State* s) {
            lua_pushstring(s, "node");
            return 1;
        });
        tolua_function(L, "staticOnBase", [](lua_State* s) {
            lua_pushinteger(s, 7);
            return 1;
        });
        tolua_endmodule(L);
        tolua_cclass(L, "Sprite", "cc.Sprite", "cc.Node", nullptr);
        tolua_beginmodule(L, "Sprite");
        tolua_function(L, "name", [](lua_State* s) {
            lua_pushstring(s, "sprite");
            return 1;
        });
        tolua_endmodule(L);
        tolua_cclass(L, "Other", "cc.Other", "", nullptr);
        tolua_endmodule(L);
        tolua_endmodule(L);
    }

    std::string run(const char* code) { return script.fullErrorOf(code); }

    // Pushes `ptr` as `type` into global `name`.
    void setGlobalProxy(const char* name, void* ptr, const char* type) {
        tolua_pushusertype(L, ptr, type);
        lua_setglobal(L, name);
    }

    stage2d::test::ScriptHarness script;
    lua_State* L = script.L;
};
