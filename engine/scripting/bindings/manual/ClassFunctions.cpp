/*
 * Adds hand-written functions to an already registered class by writing them straight into its
 * metatable in the Lua registry.
 */
#include "scripting/bindings/manual/ClassFunctions.h"

#include "scripting/lua/tolua/ClassTablesChanged.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d::bindings {

bool storeClassFunctions(lua_State* L, const char* luaType, std::initializer_list<NamedFunction> functions) {
    if (luaL_getmetatable(L, luaType) != LUA_TTABLE) { /* ... mt|nil */
        // The failed lookup still pushed a value, so it is popped to leave the stack balanced.
        lua_pop(L, 1);
        return false;
    }
    tolua_classes_changed();
    for (const NamedFunction& entry : functions) {
        lua_pushstring(L, entry.name);              /* ... mt name */
        tolua_pushboundfunction(L, entry.function); /* ... mt name f */
        // Raw, so a __newindex on the metatable's own metatable cannot intercept the store; pops
        // name and function.
        lua_rawset(L, -3);                          /* ... mt */
    }
    lua_pop(L, 1);
    return true;
}

}  // namespace stage2d::bindings
