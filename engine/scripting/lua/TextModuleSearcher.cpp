#include "scripting/lua/TextModuleSearcher.h"

#include <lua.hpp>

namespace stage2d {

namespace {

// The Lua file searcher's contract: the loader and the file name when found,
// a "no file" message when not, an error when found but not loadable.
// Upvalue 1: package.searchpath.
int searchTextModule(lua_State* L) { /* name */
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");                    /* name package */
    if (lua_getfield(L, -1, "path") != LUA_TSTRING) /* name package path */
        return luaL_error(L, "'package.path' must be a string");
    lua_pushvalue(L, lua_upvalueindex(1)); /* name package path searchpath */
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 2);    /* name package path filename|nil message */
    if (lua_isnil(L, -2)) /* not on the path: require lists the message */
        return 1;
    const char* filename = lua_tostring(L, -2);
    // Mode "t" refuses a precompiled chunk wherever the reader finds it:
    // at the start, after a byte-order mark or after a first "#" line.
    if (luaL_loadfilex(L, filename, "t") != LUA_OK) /* ... message */
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, filename, lua_tostring(L, -1));
    lua_pushvalue(L, -3); /* ... loader filename */
    return 2;
}

}  // namespace

void installTextModuleSearcher(lua_State* L) {
    const int top = lua_gettop(L);
    if (lua_getglobal(L, "package") == LUA_TTABLE && lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
        lua_getfield(L, -2, "searchpath"); /* package searchers searchpath */
        lua_pushcclosure(L, searchTextModule, 1);
        lua_rawseti(L, -2, 2); /* package searchers */
    }
    lua_settop(L, top);
}

}  // namespace stage2d
