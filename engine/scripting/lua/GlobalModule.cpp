#include "scripting/lua/GlobalModule.h"

#include <lua.hpp>

namespace stage2d {

void openGlobalModule(lua_State* L, const char* name, const luaL_Reg* functions) {
    if (lua_getglobal(L, name) != LUA_TTABLE) {  // ... global
        lua_pop(L, 1);                           // ...
        lua_newtable(L);                         // ... t
        lua_pushvalue(L, -1);                    // ... t t
        lua_setglobal(L, name);                  // ... t
    }
    luaL_setfuncs(L, functions, 0);                            // ... t
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);  // ... t loaded
    lua_pushvalue(L, -2);                                      // ... t loaded t
    lua_setfield(L, -2, name);                                 // ... t loaded
    lua_pop(L, 1);                                             // ... t
}

}  // namespace stage2d
