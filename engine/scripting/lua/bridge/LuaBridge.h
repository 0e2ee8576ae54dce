#pragma once
// Script functions that platform class methods keep for later calls, by a
// numeric id of their own (separate from the binding runtime's function ids),
// with a retain count: the same function gets the same id each time it is
// kept, and goes when its count is released to zero. The ids live in the
// state the bridge was last opened in. Main thread only.

#include <lua.hpp>

namespace stage2d {

class LuaStack;

class LuaBridge {
public:
    // The script engine's stack.
    static LuaStack* getStack();

    // Keeps the function at `index` (a negative, top-relative index) and
    // returns its id; the new retain count goes to `retainCountOut` when given.
    static int retainLuaFunction(lua_State* L, int index, int* retainCountOut);
    // The new count; 0 (nothing changes) for an unknown id.
    static int retainLuaFunctionById(int functionId);
    // The remaining count; at 0 the function is no longer kept.
    static int releaseLuaFunctionById(int functionId);
    // -1 with the id table and the function on top (the caller calls the
    // function, then removes both); 0 with the stack unchanged for an unknown id.
    static int pushLuaFunctionById(int functionId);

    // Called when a state closes: the ids must not be looked up in it any more.
    static void forgetState(lua_State* L) {
        if (s_luaState == L) s_luaState = nullptr;
    }

protected:
    static lua_State* s_luaState;
    static int s_newFunctionId;
};

// The global table "LuaObjcBridge" with "callStaticMethod", over the
// PlatformClassRegistry. Opened by the script stack's registrations.
class LuaObjcBridge : public LuaBridge {
public:
    static void open(lua_State* L);
};

}  // namespace stage2d
