/*
 * Rebuilds Lua values from one state in another by reading them off the source stack and pushing
 * equal ones on the target. moveValues does this for message values, copyUpvalues for a loaded
 * function's upvalues. Both choose the push by type and report a refused type as nil and a
 * message. Other threads must leave both states alone during a call.
 */
#include "game/luaproc/ValueCopy.h"

#include <algorithm>

#include <lua.hpp>

#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::luaproc {

int moveValues(lua_State* from, lua_State* to, bool* moved) {
    CollectorPause pauseFrom(from);
    CollectorPause pauseTo(to);
    const int count = lua_gettop(from) - 1;
    *moved = false;
    lua_checkstack(from, 2);
    // At least two slots are requested because a failure pushes nil and a message: one table alone
    // gives count 1 but two results.
    if (!lua_checkstack(to, std::max(count, 2))) {
        lua_pushnil(to);
        lua_pushliteral(to, "not enough space in the stack");
        lua_pushnil(from);
        lua_pushliteral(from, "not enough space in the receiver's stack");
        return 2;
    }
    const int base = lua_gettop(to);
    for (int i = 2; i <= count + 1; ++i) {
        switch (lua_type(from, i)) {
            case LUA_TNIL:
                lua_pushnil(to);
                break;
            case LUA_TBOOLEAN:
                lua_pushboolean(to, lua_toboolean(from, i));
                break;
            case LUA_TNUMBER:
                // Testing the subtype keeps 3 an integer and 3.0 a float.
                if (lua_isinteger(from, i))
                    lua_pushinteger(to, lua_tointeger(from, i));
                else
                    lua_pushnumber(to, lua_tonumber(from, i));
                break;
            case LUA_TSTRING: {
                size_t length = 0;
                const char* bytes = lua_tolstring(from, i, &length);
                lua_pushlstring(to, bytes, length);
                break;
            }
            default: {
                const char* type = luaL_typename(from, i);
                // Drops what was already pushed, so the receiver never sees part of a message: for
                // 7, "a" and a table, the first two go and 2 is returned.
                lua_settop(to, base);
                lua_pushnil(to);
                lua_pushfstring(to, "failed to receive value of unsupported type '%s'", type);
                lua_pushnil(from);
                lua_pushfstring(from, "failed to send value of unsupported type '%s'", type);
                return 2;
            }
        }
    }
    *moved = true;
    return count;
}

bool copyUpvalues(lua_State* from, lua_State* to) {
    // Stays on `from` as the reference for the comparison below, even after the return.
    lua_pushglobaltable(from);
    const int globals = lua_gettop(from);
    for (int i = 1; lua_getupvalue(from, 1, i) != nullptr; ++i) {
        switch (lua_type(from, -1)) {
            case LUA_TNIL:
                lua_pushnil(to);
                break;
            case LUA_TBOOLEAN:
                lua_pushboolean(to, lua_toboolean(from, -1));
                break;
            case LUA_TNUMBER:
                if (lua_isinteger(from, -1))
                    lua_pushinteger(to, lua_tointeger(from, -1));
                else
                    lua_pushnumber(to, lua_tonumber(from, -1));
                break;
            case LUA_TSTRING: {
                size_t size = 0;
                const char* bytes = lua_tolstring(from, -1, &size);
                lua_pushlstring(to, bytes, size);
                break;
            }
            case LUA_TTABLE:
                // Lua code reaches its globals through an upvalue, so that table is swapped for
                // the target's own.
                if (lua_rawequal(from, -1, globals)) {
                    lua_pushglobaltable(to);
                    break;
                }
                [[fallthrough]];
            default:
                lua_pushnil(from);
                lua_pushfstring(from, "failed to copy upvalue of unsupported type '%s'", luaL_typename(from, -2));
                return false;
        }
        lua_pop(from, 1);
        // Only a successful call pops the value; NULL means the function in `to` has no upvalue i.
        if (lua_setupvalue(to, 1, i) == nullptr) {
            lua_pop(to, 1);
            lua_pushnil(from);
            lua_pushliteral(from, "failed to set upvalue");
            return false;
        }
    }
    return true;
}

}  // namespace stage2d::luaproc
