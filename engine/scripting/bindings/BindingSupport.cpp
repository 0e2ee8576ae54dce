#include "scripting/bindings/BindingSupport.h"

#include <cstdio>

namespace stage2d::bindings {

void Failure::keep(const char* text) { std::snprintf(what, sizeof what, "%s", text ? text : ""); }

int finish(lua_State* L, int status, const Failure& failure, const char* functionName, const char* countFormat,
           const char* scriptName, int argc, int expected) {
    switch (status) {
        case kPushed:
            return 1;
        case kInvalidArguments:
            return luaL_error(L, "invalid arguments in function '%s'", functionName);
        case kOutOfMemory:
            return luaL_error(L, "not enough memory in function '%s'", functionName);
        case kRaised:
            return lua_error(L);  // the conversion's own error, unchanged
        case kThrew:
            return luaL_error(L, "error in function '%s': %s", functionName, failure.what);
        default:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format is one of the generator's fixed wrong-count texts.
            return luaL_error(L, countFormat, scriptName, argc, expected);
#pragma GCC diagnostic pop
    }
}

void* checkedReceiver(lua_State* L, const char* luaType, const char* functionName) {
    tolua_Error err{};
    if (lua_gettop(L) < 1 || lua_isnil(L, 1) || !tolua_isusertype(L, 1, luaType, 0, &err)) {
        err.index = 1;
        err.array = 0;
        err.type = luaType;
        lua_pushfstring(L, "#ferror in function '%s'.", functionName);
        tolua_error(L, lua_tostring(L, -1), &err);
        return nullptr;
    }
    void* object = tolua_tousertype(L, 1, nullptr);
    if (!object) luaL_error(L, "invalid 'self' in function '%s': the object no longer exists", functionName);
    return object;
}

void forgetProxies(lua_State* L, const char* luaType) {
    const int top = lua_gettop(L);
    if (luaL_getmetatable(L, luaType) != LUA_TTABLE) {
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    const int box = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, box) != 0) {  // key: native pointer, value: proxy
        if (lua_type(L, -1) == LUA_TUSERDATA && tolua_detail::isUsertype(L, lua_gettop(L), luaType)) {
            void* pointer = lua_touserdata(L, -2);
            tolua_remove_value_from_root(L, pointer);
            lua_pushvalue(L, LUA_REGISTRYINDEX);  // drop the fields scripts stored on it
            lua_setuservalue(L, -2);
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
            lua_pushvalue(L, -2);
            lua_pushnil(L);
            lua_rawset(L, box);  // clearing the current key keeps the traversal valid
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

}  // namespace stage2d::bindings
