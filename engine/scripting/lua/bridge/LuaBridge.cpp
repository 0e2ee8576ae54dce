/*
 * Keeps Lua functions alive under numeric ids by means of two registry tables: one maps the
 * function to its id, the other maps the id to its retain count. Retaining fills both, releasing
 * the last count clears both, and pushing searches the first table for the id. The calls that take
 * only an id work on the state stored in s_luaState and answer 0 while there is none, so the
 * bridge must be opened before they are of use.
 */
#include "scripting/lua/bridge/LuaBridge.h"

#include "scripting/lua/LuaEngine.h"

namespace stage2d {

lua_State* LuaBridge::s_luaState = nullptr;
// Only counts up, also across states, so a released id is not handed to another function: a
// function kept again after its release gets a new id.
int LuaBridge::s_newFunctionId = 0;

namespace {

constexpr const char* kFunctionIds = "lua_bridge_function_id";
constexpr const char* kRetainCounts = "lua_bridge_function_id_retain";

// Pushes registry[name], made when missing.
void pushRegistryTable(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name); /* table|nil */
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, name); /* table */
    }
}

// Pushes registry[name] when it is a table; false with nothing pushed.
bool pushExistingTable(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

LuaStack* LuaBridge::getStack() { return LuaEngine::getInstance()->getLuaStack(); }

int LuaBridge::retainLuaFunction(lua_State* L, int index, int* retainCountOut) {
    // Made absolute first, because the pushes below would shift what a negative index refers to.
    const int function = lua_absindex(L, index);
    pushRegistryTable(L, kFunctionIds);  /* ... ids */
    pushRegistryTable(L, kRetainCounts); /* ... ids counts */
    lua_pushvalue(L, function);
    lua_rawget(L, -3); /* ... ids counts id|nil */
    int functionId = 0;
    if (lua_isinteger(L, -1)) {
        functionId = static_cast<int>(lua_tointeger(L, -1));
    } else {
        functionId = ++s_newFunctionId;
        lua_pushvalue(L, function);
        lua_pushinteger(L, functionId);
        lua_rawset(L, -5); /* ids[function] = id */
    }
    lua_pop(L, 1); /* ... ids counts */
    lua_rawgeti(L, -1, functionId);
    // A new id has no count yet; nil reads as 0, so the first retain stores 1.
    const int count = static_cast<int>(lua_tointeger(L, -1)) + 1;
    lua_pop(L, 1);
    lua_pushinteger(L, count);
    lua_rawseti(L, -2, functionId);
    lua_pop(L, 2);
    if (retainCountOut != nullptr) *retainCountOut = count;
    return functionId;
}

int LuaBridge::retainLuaFunctionById(int functionId) {
    lua_State* L = s_luaState;
    if (L == nullptr || !pushExistingTable(L, kRetainCounts)) return 0;
    lua_rawgeti(L, -1, functionId); /* counts count|nil */
    if (!lua_isinteger(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    const int count = static_cast<int>(lua_tointeger(L, -1)) + 1;
    lua_pop(L, 1);
    lua_pushinteger(L, count);
    lua_rawseti(L, -2, functionId);
    lua_pop(L, 1);
    return count;
}

int LuaBridge::releaseLuaFunctionById(int functionId) {
    lua_State* L = s_luaState;
    if (L == nullptr) return 0;
    if (!pushExistingTable(L, kFunctionIds)) return 0;
    if (!pushExistingTable(L, kRetainCounts)) { /* ids */
        lua_pop(L, 1);
        return 0;
    }
    lua_rawgeti(L, -1, functionId); /* ids counts count|nil */
    if (!lua_isinteger(L, -1)) {
        lua_pop(L, 3);
        return 0;
    }
    const int count = static_cast<int>(lua_tointeger(L, -1)) - 1;
    lua_pop(L, 1); /* ids counts */
    // From 2 the count drops to 1 and the function stays; from 1 it reaches 0 and the entries in
    // both tables are removed.
    if (count >= 1) {
        lua_pushinteger(L, count);
        lua_rawseti(L, -2, functionId);
        lua_pop(L, 2);
        return count;
    }
    lua_pushnil(L);
    lua_rawseti(L, -2, functionId);
    lua_pop(L, 1); /* ids */
    // The function is the key whose value is the id.
    lua_pushnil(L);
    // The table is keyed by function, so finding an id means walking it. Lua allows an existing
    // key to be set to nil during the walk, and the walk ends right after.
    while (lua_next(L, -2) != 0) { /* ids function id */
        if (lua_isinteger(L, -1) && lua_tointeger(L, -1) == functionId) {
            lua_pop(L, 1);     /* ids function */
            lua_pushnil(L);    /* ids function nil */
            lua_rawset(L, -3); /* ids */
            break;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 0;
}

int LuaBridge::pushLuaFunctionById(int functionId) {
    lua_State* L = s_luaState;
    if (L == nullptr || !pushExistingTable(L, kFunctionIds)) return 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) { /* ids function id */
        if (lua_isinteger(L, -1) && lua_tointeger(L, -1) == functionId) {
            // Only the id is popped: the function is the key, so it stays on top of its table.
            lua_pop(L, 1); /* ids function */
            return -1;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return 0;
}

}  // namespace stage2d
