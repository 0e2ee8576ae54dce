// Pushes of plain values and of native pointers as typed proxies (one proxy per
// pointer and hierarchy, carrying the most derived type it was pushed as).

#include "scripting/lua/tolua/tolua.h"

void tolua_pushvalue(lua_State* L, int lo) { lua_pushvalue(L, lo); }
void tolua_pushboolean(lua_State* L, int value) { lua_pushboolean(L, value); }
void tolua_pushnumber(lua_State* L, lua_Number value) { lua_pushnumber(L, value); }

// Null becomes nil, so the stack grows by one value either way and callers need no check of their
// own.
void tolua_pushstring(lua_State* L, const char* value) {
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
}

void tolua_pushuserdata(lua_State* L, void* value) {
    if (value)
        lua_pushlightuserdata(L, value);
    else
        lua_pushnil(L);
}

// Leaves one value on the stack: the proxy, or nil for a null pointer or an undeclared type. The
// lookup goes by address within the type's box, so pushing one pointer twice yields the same
// userdata and keeps its peer.
void tolua_pushusertype(lua_State* L, void* value, const char* type) {
    if (!value) {
        lua_pushnil(L);
        return;
    }
    luaL_getmetatable(L, type);    // mt
    if (lua_isnil(L, -1)) return;  // an undeclared type pushes nil
    // This slot also serves as the place where the result ends up.
    int mt = lua_gettop(L);
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, mt);
    // A type without a box of its own uses the one in the registry.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX);
    }
    int box = lua_gettop(L);
    lua_pushlightuserdata(L, value);
    lua_rawget(L, box);  // the existing proxy, or nil
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = value;
        lua_pushlightuserdata(L, value);
        lua_pushvalue(L, -2);
        lua_rawset(L, box);
        lua_pushvalue(L, mt);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, LUA_REGISTRYINDEX);  // the registry marks "no peer"
        lua_setuservalue(L, -2);
    } else {
        // Keep the proxy's type when it already is `type` or derives from it;
        // otherwise `type` is the more specific one.
        int proxy = lua_gettop(L);
        bool keep = false;
        // tolua_super is keyed by metatable, and each entry is a table keyed by type names. The
        // proxy's current metatable is therefore the lookup key, then `type`.
        lua_pushstring(L, "tolua_super");
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_getmetatable(L, proxy)) {
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushstring(L, type);
                lua_rawget(L, -2);
                keep = lua_toboolean(L, -1);
            }
        }
        // One to three values lie above the proxy here, depending on how far the test got; this
        // drops them all.
        lua_settop(L, proxy);
        // Pushed as a base and later as its derived type, a proxy moves to the derived metatable;
        // in the reverse order it keeps the derived one.
        if (!keep) {
            lua_pushvalue(L, mt);
            lua_setmetatable(L, proxy);
        }
    }
    // With n values on entry, mt is n+1, the box n+2 and the proxy n+3. The proxy moves down to
    // n+1 and the rest is cut off.
    lua_replace(L, mt);
    lua_settop(L, mt);
}

// Pops the value on top and stores it under `ptr`; a second call for the same address replaces the
// entry.
void tolua_add_value_to_root(lua_State* L, void* ptr) {
    lua_pushstring(L, "tolua_value_root");
    lua_rawget(L, LUA_REGISTRYINDEX);
    // The stack goes from value to root, value, then to root, ptr, value, the order lua_rawset
    // expects.
    lua_insert(L, -2);
    lua_pushlightuserdata(L, ptr);
    lua_insert(L, -2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Storing nil for an address that has no entry changes nothing, so repeated calls do no harm.
void tolua_remove_value_from_root(lua_State* L, void* ptr) {
    lua_pushstring(L, "tolua_value_root");
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void tolua_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type) {
    tolua_pushusertype(L, value, type);
    // Without a proxy nothing is rooted, and the nil stays as the result.
    if (lua_isnil(L, -1)) return;
    // Rooting pops its value, so a copy goes in and the proxy remains for the caller.
    lua_pushvalue(L, -1);
    tolua_add_value_to_root(L, value);
}

// The proxy is not rooted here: a root entry would keep it from being collected, and its
// collection is what ends the object.
void tolua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type) {
    tolua_pushusertype(L, value, type);
    tolua_register_gc(L, lua_gettop(L));
}

namespace {
// Sets entry `index` of the table at `lo` to the value on top (popping it).
void setField(lua_State* L, int lo, int index) { lua_seti(L, lo, index); }
}  // namespace

void tolua_pushfieldvalue(lua_State* L, int lo, int index, int v) {
    // Made absolute before the push, which would shift a relative index: with three values, -1
    // becomes 3 and still names the table afterwards.
    lo = lua_absindex(L, lo);
    lua_pushvalue(L, v);
    setField(L, lo, index);
}

void tolua_pushfieldboolean(lua_State* L, int lo, int index, int v) {
    lo = lua_absindex(L, lo);
    lua_pushboolean(L, v);
    setField(L, lo, index);
}

void tolua_pushfieldnumber(lua_State* L, int lo, int index, lua_Number v) {
    lo = lua_absindex(L, lo);
    lua_pushnumber(L, v);
    setField(L, lo, index);
}

// A null string stores nil, which clears the entry in a plain table.
void tolua_pushfieldstring(lua_State* L, int lo, int index, const char* v) {
    lo = lua_absindex(L, lo);
    tolua_pushstring(L, v);
    setField(L, lo, index);
}

void tolua_pushfielduserdata(lua_State* L, int lo, int index, void* v) {
    lo = lua_absindex(L, lo);
    tolua_pushuserdata(L, v);
    setField(L, lo, index);
}

void tolua_pushfieldusertype(lua_State* L, int lo, int index, void* v, const char* type) {
    lo = lua_absindex(L, lo);
    tolua_pushusertype(L, v, type);
    setField(L, lo, index);
}

void tolua_pushfieldusertype_and_takeownership(lua_State* L, int lo, int index, void* v, const char* type) {
    lo = lua_absindex(L, lo);
    tolua_pushusertype(L, v, type);
    // Must come before setField, which pops the proxy.
    tolua_register_gc(L, lua_gettop(L));
    setField(L, lo, index);
}
