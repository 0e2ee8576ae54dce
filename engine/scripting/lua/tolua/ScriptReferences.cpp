#include "scripting/lua/tolua/ScriptReferences.h"

#include <string>

#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d {

namespace {

// Its address is the registry key of the table: object id -> references the
// script holds (absent for none).
const char kCounts = 0;

// Pushes the state's table of counts, made on first use.
void pushCounts(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCounts) == LUA_TTABLE) return; /* ... counts */
    lua_pop(L, 1);                                                         /* ... */
    lua_newtable(L);                                                       /* ... counts */
    lua_pushvalue(L, -1);                                                  /* ... counts counts */
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kCounts);                           /* ... counts */
}

lua_Integer countIn(lua_State* L, int counts, const Ref* object) {
    lua_rawgeti(L, counts, object->_ID); /* ... count|nil */
    const lua_Integer count = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return count;
}

void setCount(lua_State* L, int counts, const Ref* object, lua_Integer count) {
    if (count > 0)
        lua_pushinteger(L, count);
    else
        lua_pushnil(L);                  /* ... count|nil */
    lua_rawseti(L, counts, object->_ID); /* ... */
}

}  // namespace

// The table may grow: the collector takes no step meanwhile, so no finalizer
// runs between reading a count and writing it back (nor raises through here).
void addScriptReference(lua_State* L, const Ref* object) {
    const CollectorPause pause(L);
    pushCounts(L);
    const int counts = lua_gettop(L);
    setCount(L, counts, object, countIn(L, counts, object) + 1);
    lua_pop(L, 1);
}

bool takeScriptReference(lua_State* L, const Ref* object) {
    const CollectorPause pause(L);
    pushCounts(L);
    const int counts = lua_gettop(L);
    const lua_Integer count = countIn(L, counts, object);
    if (count > 0) setCount(L, counts, object, count - 1);
    lua_pop(L, 1);
    return count > 0;
}

std::uint32_t scriptReferencesOn(lua_State* L, const Ref* object) {
    const CollectorPause pause(L);
    pushCounts(L);
    const lua_Integer count = countIn(L, lua_gettop(L), object);
    lua_pop(L, 1);
    return static_cast<std::uint32_t>(count);
}

void retainForScript(lua_State* L, Ref* object) {
    addScriptReference(L, object);
    object->retain();
}

void releaseForScript(lua_State* L, Ref* object) {
    if (takeScriptReference(L, object)) {
        object->release();
        return;
    }
    std::string type;
    {
        const CollectorPause pause(L);
        type = tolua_typename(L, 1); /* ... name */
        lua_pop(L, 1);
    }
    throw ReleaseWithoutRetain(type + ": release without a matching retain");
}

}  // namespace stage2d
