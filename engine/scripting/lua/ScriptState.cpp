#include "scripting/lua/ScriptState.h"

#include <lua.hpp>

#include "scripting/lua/LuaCompat.h"
#include "scripting/lua/TextModuleSearcher.h"

namespace stage2d {

lua_State* createScriptState() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return nullptr;
    // Lua leaves the main thread's extra space as the allocator handed it over,
    // and every thread copies it when made. The binding runtime keeps a pointer
    // there once it is opened; a coroutine made before that must find none
    // (look-ups then walk the classes) instead of leftover bytes.
    *static_cast<void**>(lua_getextraspace(L)) = nullptr;
    luaL_openlibs(L);
    installLuaCompat(L);
    installTextModuleSearcher(L);

    lua_getglobal(L, "package");
    lua_pushstring(L, kPinnedPackagePath);
    lua_setfield(L, -2, "path");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    return L;
}

}  // namespace stage2d
