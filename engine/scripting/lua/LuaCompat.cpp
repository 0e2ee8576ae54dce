#include "scripting/lua/LuaCompat.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

// Everything here runs as Lua C functions: errors long-jump, so no object with a
// destructor may live in these frames.

namespace stage2d {
namespace {

// table.maxn(t): the largest positive numeric key, 0 when there is none. An
// integral result comes back as an integer, so `for i = 1, table.maxn(t)` and
// string building see the same values they did under 5.1.
int tableMaxn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Number max = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        lua_pop(L, 1);  // the value
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const lua_Number v = lua_tonumber(L, -1);
            if (v > max) max = v;
        }
    }
    lua_Integer asInteger = 0;
    if (std::floor(max) == max && lua_numbertointeger(max, &asInteger))
        lua_pushinteger(L, asInteger);
    else
        lua_pushnumber(L, max);
    return 1;
}

int mathLog10(lua_State* L) {
    lua_pushnumber(L, std::log10(luaL_checknumber(L, 1)));
    return 1;
}

// Finds or creates the table at the dotted path `name` below the table at `index`;
// leaves it on the stack. Returns false (and leaves nothing) when a non-table
// value is in the way.
bool findOrCreateTable(lua_State* L, int index, const char* name) {
    lua_pushvalue(L, index);
    const char* part = name;
    for (;;) {
        const char* dot = std::strchr(part, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - part) : std::strlen(part);
        lua_pushlstring(L, part, length);
        if (lua_rawget(L, -2) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 1);
            lua_pushlstring(L, part, length);
            lua_pushvalue(L, -2);
            lua_settable(L, -4);
        } else if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_remove(L, -2);
        if (dot == nullptr) return true;
        part = dot + 1;
    }
}

// Gives the calling Lua function `module` as its environment (its _ENV upvalue).
void setCallerEnvironment(lua_State* L) {
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) == 0 || lua_getinfo(L, "f", &ar) == 0 || lua_iscfunction(L, -1))
        luaL_error(L, "'module' not called from a Lua function");
    for (int i = 1;; ++i) {
        const char* name = lua_getupvalue(L, -1, i);
        if (name == nullptr) break;
        lua_pop(L, 1);
        if (std::strcmp(name, "_ENV") == 0) {
            lua_pushvalue(L, -2);
            lua_setupvalue(L, -2, i);
            break;
        }
    }
    lua_pop(L, 1);  // the function
}

// module(name, ...): the table package.loaded[name] (created, and reachable as the
// global of that dotted name, when missing), initialised with _M, _NAME and
// _PACKAGE, made the caller's environment; each further function argument is
// applied to it (package.seeall).
int declareModule(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const int lastArgument = lua_gettop(L);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    if (lua_getfield(L, -1, name) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        if (!findOrCreateTable(L, lua_gettop(L), name)) luaL_error(L, "name conflict for module '%s'", name);
        lua_remove(L, -2);  // the global table
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);  // the loaded table

    if (lua_getfield(L, -1, "_NAME") != LUA_TNIL) {
        lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "_M");
        lua_pushstring(L, name);
        lua_setfield(L, -2, "_NAME");
        const char* lastDot = std::strrchr(name, '.');
        const size_t packageLength = lastDot != nullptr ? static_cast<size_t>(lastDot + 1 - name) : 0;
        lua_pushlstring(L, name, packageLength);
        lua_setfield(L, -2, "_PACKAGE");
    }

    setCallerEnvironment(L);
    for (int i = 2; i <= lastArgument; ++i) {
        if (lua_isfunction(L, i)) {
            lua_pushvalue(L, i);
            lua_pushvalue(L, -2);
            lua_call(L, 1, 0);
        }
    }
    return 1;
}

// package.seeall(module): lets the module see the globals through __index.
int packageSeeall(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (!lua_getmetatable(L, 1)) {
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -1);
        lua_setmetatable(L, 1);
    }
    lua_pushglobaltable(L);
    lua_setfield(L, -2, "__index");
    return 0;
}

// Sets t[key] = value (value on the stack top, popped) unless t[key] exists.
void setIfMissing(lua_State* L, int tableIndex, const char* key) {
    tableIndex = lua_absindex(L, tableIndex);
    if (lua_getfield(L, tableIndex, key) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_setfield(L, tableIndex, key);
    } else {
        lua_pop(L, 2);
    }
}

}  // namespace

// @script unpack
//   unpack(list: table) -> ...
//   unpack(list: table, first: integer, last: integer) -> ...
//   Lua 5.1's name of table.unpack.
// @script loadstring
//   loadstring(chunk: string) -> function | nil, message
//   loadstring(chunk: string, name: string) -> function | nil, message
//   Lua 5.1's name of load.
// @script module
//   module(name: string, ...)
//   Lua 5.1's module declaration: makes the global table `name` the environment of the calling chunk
//   (package.seeall as an extra argument lets it see the globals).
void installLuaCompat(lua_State* L) {
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);

    if (lua_getfield(L, globals, "table") == LUA_TTABLE) {
        lua_getfield(L, -1, "unpack");
        setIfMissing(L, globals, "unpack");
        lua_pushcfunction(L, tableMaxn);
        setIfMissing(L, -2, "maxn");
    }
    lua_pop(L, 1);

    if (lua_getfield(L, globals, "math") == LUA_TTABLE) {
        lua_pushcfunction(L, mathLog10);
        setIfMissing(L, -2, "log10");
    }
    lua_pop(L, 1);

    lua_getfield(L, globals, "load");
    setIfMissing(L, globals, "loadstring");

    if (lua_getfield(L, globals, "package") == LUA_TTABLE) {
        lua_getfield(L, -1, "searchers");
        setIfMissing(L, -2, "loaders");
        lua_pushcfunction(L, packageSeeall);
        setIfMissing(L, -2, "seeall");
        lua_pushcfunction(L, declareModule);
        setIfMissing(L, globals, "module");
    }
    lua_pop(L, 1);

    lua_pop(L, 1);  // globals
}

}  // namespace stage2d
