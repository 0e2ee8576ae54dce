// Reads of arguments and table fields. None of them raises.

#include "scripting/lua/tolua/tolua.h"

#include <cstdlib>

using namespace tolua_detail;

namespace {
// Works for both index signs: with one value on the stack, 2 and -2 are absent, 1 and -1 are not.
// An explicit nil counts as present.
bool absent(lua_State* L, int narg) { return lua_gettop(L) < std::abs(narg); }
}  // namespace

// The default covers a missing argument only; a nil or a value that is no number reads as 0.
lua_Number tolua_tonumber(lua_State* L, int narg, lua_Number def) {
    return absent(L, narg) ? def : lua_tonumber(L, narg);
}

// A number is converted to a string in its stack slot; other non-strings give null, not the
// default.
const char* tolua_tostring(lua_State* L, int narg, const char* def) {
    return absent(L, narg) ? def : lua_tostring(L, narg);
}

int tolua_toboolean(lua_State* L, int narg, int def) { return absent(L, narg) ? def : lua_toboolean(L, narg); }

void* tolua_touserdata(lua_State* L, int narg, void* def) {
    if (absent(L, narg)) return def;
    // A light userdata is the pointer itself, with no block to read through, so it is handled
    // before the proxy path.
    if (lua_islightuserdata(L, narg)) return lua_touserdata(L, narg);
    return tolua_tousertype(L, narg, def);
}

void* tolua_tousertype(lua_State* L, int narg, void* def) {
    if (absent(L, narg)) return def;
    narg = lua_absindex(L, narg);
    // A table can stand for an object through its ".c_instance"; anything else that is no full
    // userdata gives null.
    if (lua_type(L, narg) != LUA_TUSERDATA && !pushTableInstance(L, narg)) return nullptr;
    if (lua_type(L, narg) != LUA_TUSERDATA) return nullptr;  // a light ".c_instance"
    void* block = lua_touserdata(L, narg);
    // The block holds the native pointer, which is null once the object was removed.
    return block ? *static_cast<void**>(block) : nullptr;
}

// Returns the stack index, not the value at it.
int tolua_tovalue(lua_State* L, int narg, int def) { return absent(L, narg) ? def : narg; }

lua_Number tolua_tofieldnumber(lua_State* L, int lo, int index, lua_Number def) {
    lua_geti(L, lo, index);
    // Unlike the argument reads, a nil field takes the default here.
    lua_Number v = lua_isnil(L, -1) ? def : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

// The text stays valid while the table holds the string.
const char* tolua_tofieldstring(lua_State* L, int lo, int index, const char* def) {
    lua_geti(L, lo, index);
    const char* v = lua_isnil(L, -1) ? def : lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
}

void* tolua_tofielduserdata(lua_State* L, int lo, int index, void* def) {
    lua_geti(L, lo, index);
    // For a full userdata this is the address of its block; tolua_tofieldusertype reads the
    // pointer inside it.
    void* v = lua_isnil(L, -1) ? def : lua_touserdata(L, -1);
    lua_pop(L, 1);
    return v;
}

void* tolua_tofieldusertype(lua_State* L, int lo, int index, void* def) {
    lua_geti(L, lo, index);
    void* v = def;
    if (!lua_isnil(L, -1)) {
        // The default is for nil fields only. A field of another type gives null, including a
        // table with a ".c_instance", which is not followed here.
        v = nullptr;
        if (lua_type(L, -1) == LUA_TUSERDATA) {
            void* block = lua_touserdata(L, -1);
            v = block ? *static_cast<void**>(block) : nullptr;
        }
    }
    lua_pop(L, 1);
    return v;
}

int tolua_tofieldvalue(lua_State* L, int lo, int index, int def) {
    lua_geti(L, lo, index);
    int v = lua_isnil(L, -1) ? def : lo;
    lua_pop(L, 1);
    return v;
}

int tolua_getfieldboolean(lua_State* L, int lo, int index, int def) {
    lua_geti(L, lo, index);
    int v = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}
