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
    void SetUp() override { openWithTestClasses(L); }

    // Opens the runtime on `state` and registers the hierarchy above in it.
    static void openWithTestClasses(lua_State* state) {
        tolua_open(state);
        toluafix_open(state);
        tolua_usertype(state, "cc.Node");
        tolua_usertype(state, "cc.Sprite");
        tolua_usertype(state, "cc.Other");
        tolua_module(state, nullptr, 0);
        tolua_beginmodule(state, nullptr);
        tolua_module(state, "cc", 0);
        tolua_beginmodule(state, "cc");
        tolua_cclass(state, "Node", "cc.Node", "", nullptr);
        tolua_beginmodule(state, "Node");
        tolua_function(state, "name", [](lua_State* s) {
            lua_pushstring(s, "node");
            return 1;
        });
        tolua_function(state, "staticOnBase", [](lua_State* s) {
            lua_pushinteger(s, 7);
            return 1;
        });
        tolua_endmodule(state);
        tolua_cclass(state, "Sprite", "cc.Sprite", "cc.Node", nullptr);
        tolua_beginmodule(state, "Sprite");
        tolua_function(state, "name", [](lua_State* s) {
            lua_pushstring(s, "sprite");
            return 1;
        });
        tolua_endmodule(state);
        tolua_cclass(state, "Other", "cc.Other", "", nullptr);
        tolua_endmodule(state);
        tolua_endmodule(state);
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
