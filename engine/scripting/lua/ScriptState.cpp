#include "scripting/lua/ScriptState.h"

#include <lua.hpp>

#include "scripting/lua/LuaCompat.h"

namespace stage2d {

lua_State* createScriptState() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return nullptr;
    luaL_openlibs(L);
    installLuaCompat(L);

    lua_getglobal(L, "package");
    lua_pushstring(L, kPinnedPackagePath);
    lua_setfield(L, -2, "path");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    return L;
}

}  // namespace stage2d
