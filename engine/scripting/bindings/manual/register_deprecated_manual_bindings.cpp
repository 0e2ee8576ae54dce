#include "scripting/bindings/manual/register_deprecated_manual_bindings.h"

#include <cstring>

#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace {

// Names that start with "CC" but are names of their own, not old spellings.
bool isOldStyleName(const char* name) {
    if (std::strncmp(name, "CC", 2) != 0) return false;
    for (const char* own : {"CCBAnimationManager", "CCString", "CCPoint", "CCRect", "CCSize", "CCArray"})
        if (std::strstr(name, own)) return false;
    return true;
}

// tolua.cast(object, name): the old spelling "CCSprite" stands for "Sprite",
// and a bare class name for its script type ("Sprite" for "cc.Sprite"). The
// cast itself is the runtime's: only a live proxy the runtime made, only
// within its own class hierarchy, else nil.
int deprecatedCast(lua_State* L) {
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        lua_pushnil(L);
        return 1;
    }
    const char* name = lua_tostring(L, 2);
    if (isOldStyleName(name)) {
        // No script type is spelt without its module: the bare rest names none.
        tolua_detail::pushCast(L, 1, name[2] ? name + 2 : nullptr);
        return 1;
    }
    auto mapped = luaTypeByClassName.find(name);
    tolua_detail::pushCast(L, 1, mapped != luaTypeByClassName.end() ? mapped->second.c_str() : name);
    return 1;
}

}  // namespace

int register_deprecated_manual_bindings(lua_State* L) {
    if (!L) return 0;
    const int top = lua_gettop(L);
    lua_getglobal(L, "_G"); /* ... _G */
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "tolua"); /* ... _G tolua */
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, deprecatedCast);
            lua_setfield(L, -2, "cast"); /* ... _G tolua */
        }
    }
    lua_settop(L, top);
    return 0;
}
