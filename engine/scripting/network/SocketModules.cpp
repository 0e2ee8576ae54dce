/*
 * Opens the native modules at once but only compiles the script modules, leaving each chunk for
 * its first require to run.
 */
#include "scripting/network/SocketModules.h"

#include "scripting/network/ScriptModuleSources.h"

#include <lua.hpp>

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

int open_socket_modules(lua_State* L) {
    const int top = lua_gettop(L);
    luaL_requiref(L, "socket.core", luaopen_socket_core, 1);
    luaL_requiref(L, "mime.core", luaopen_mime_core, 1);
    // Each luaL_requiref left a copy of its module here.
    lua_settop(L, top);
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);  // ... preload
    for (int i = 0; i < stage2d::kSocketScriptModuleCount; ++i) {
        const auto& module = stage2d::kSocketScriptModules[i];
        // The "=" makes Lua messages show the name as is; the string stays on the stack while
        // chunkName points into it.
        lua_pushfstring(L, "=%s", module.name);
        const char* chunkName = lua_tostring(L, -1);
        // Texts from the installed package compile; a failure leaves the name unset.
        if (luaL_loadbuffer(L, reinterpret_cast<const char*>(module.text), module.size, chunkName) == LUA_OK) {
            lua_setfield(L, -3, module.name);  // ... preload name
        } else {
            // Drops the error message, so both branches end with the chunk name on top.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);  // ... preload
    }
    lua_settop(L, top);
    return 1;
}
