// Argument tests, type names of stack values and the argument error reporter.

#include "scripting/lua/tolua/RememberedLookUps.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tolua_detail;

namespace {

bool absent(lua_State* L, int lo) { return lua_gettop(L) < std::abs(lo); }

int refuse(tolua_Error* err, int lo, const char* type, int array = 0) {
    err->index = lo;
    err->array = array;
    err->type = type;
    return 0;
}

// Pushes the registry's name for the table at `index`; nil when it has none.
void pushRegistryName(lua_State* L, int index) {
    lua_pushvalue(L, index);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Type names are short: comparing them here beats a call into the C library.
bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

using ElementTest = bool (*)(lua_State* L, int index);

int arrayTest(lua_State* L, int lo, int dim, int def, tolua_Error* err, const char* type, ElementTest accepts) {
    if (!tolua_istable(L, lo, def, err)) return 0;
    if (absent(L, lo)) return 1;  // absent and allowed
    lo = lua_absindex(L, lo);
    for (int i = 1; i <= dim; ++i) {
        lua_geti(L, lo, i);
        bool ok = accepts(L, -1) || (def && lua_isnil(L, -1));
        lua_pop(L, 1);
        if (!ok) return refuse(err, lo, type, 1);
    }
    return 1;
}

}  // namespace

bool tolua_detail::pushTableInstance(lua_State* L, int lo) {
    lo = lua_absindex(L, lo);
    if (!lua_istable(L, lo)) return false;
    lua_pushstring(L, ".c_instance");
    lua_gettable(L, lo);
    if (lua_isuserdata(L, -1)) {
        lua_replace(L, lo);
        return true;
    }
    lua_pop(L, 1);
    return false;
}

// Called for every object argument and receiver of a bound call, so the usual
// case (an object of exactly the type asked for) takes few calls into Lua.
bool tolua_detail::isUsertype(lua_State* L, int lo, const char* type) {
    return isUsertypeOfTag(L, lo, lua_type(L, lo), type);
}

bool tolua_detail::isUsertypeOfTag(lua_State* L, int lo, int tag, const char* type) {
    if (lo < 0 && lo > LUA_REGISTRYINDEX) lo = lua_absindex(L, lo);
    if (tag != LUA_TUSERDATA && tag != LUA_TLIGHTUSERDATA && !(tag == LUA_TTABLE && pushTableInstance(L, lo)))
        return false;
    if (!lua_getmetatable(L, lo)) return false; /* ... mt */
    lua_rawget(L, LUA_REGISTRYINDEX);           /* ... name|nil */
    const char* name = lua_tostring(L, -1);
    bool ok = name && sameText(name, type);
    lua_pop(L, 1); /* ... */
    if (!ok) {     // a kind of the type: its name in the super set of the value's metatable
        const int top = lua_gettop(L);
        lua_getmetatable(L, lo); /* ... mt: the same, nothing ran since */
        lua_pushstring(L, "tolua_super");
        lua_rawget(L, LUA_REGISTRYINDEX); /* ... mt super */
        lua_rotate(L, -2, 1);             /* ... super mt */
        lua_rawget(L, -2);                /* ... super bases|nil */
        if (lua_istable(L, -1)) {
            lua_pushstring(L, type);
            lua_rawget(L, -2);
            ok = lua_toboolean(L, -1);
        }
        lua_settop(L, top);
    }
    return ok;
}

namespace {

// Registry key (a light userdata) of the set of metatables that type tests
// were remembered for: kept alive there, so that their addresses name them
// for as long as the state lives.
const char kRememberedMetatables = 0;

KindAnswer& kindSlot(RememberedLookUps* state, const void* metatable, const char* type) {
    const auto a = reinterpret_cast<std::uintptr_t>(metatable);
    const auto b = reinterpret_cast<std::uintptr_t>(type);
    const std::uintptr_t mixed = ((a >> 4) ^ (b >> 2) ^ (a >> 13)) * std::uintptr_t{0x9E3779B97F4A7C15u};
    return state->kinds[(mixed >> 24) % RememberedLookUps::kKindSlots];
}

// Remembers `isKind` for the metatable of the proxy at `lo` (unchanged since
// `metatable` was read) and `type`, when that metatable is a registered type's
// and the class tables did not change since `version`: what the test read
// may be stale otherwise (pushing a string can run a finalizer).
[[gnu::noinline]] void rememberKind(lua_State* L, int lo, RememberedLookUps* state, lua_Integer version,
                                    const void* metatable, const char* type, bool isKind) {
    const int top = lua_gettop(L);
    if (!lua_getmetatable(L, lo)) return; /* ... mt */
    const int mt = lua_gettop(L);
    lua_pushvalue(L, mt);
    const bool registered = lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TSTRING; /* ... mt name */
    if (registered && lua_topointer(L, mt) == metatable) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRememberedMetatables) != LUA_TTABLE) { /* ... mt name set|nil */
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &kRememberedMetatables);
        }
        lua_pushvalue(L, mt);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3); /* ... mt name set */
        if (classTablesStillAt(version) && state->seenVersion == version) kindSlot(state, metatable, type) = {metatable, type, isKind};
    }
    lua_settop(L, top);
}

}  // namespace

bool tolua_detail::isUsertypeOfLiteral(lua_State* L, int lo, int tag, const char* type) {
    if (tag != LUA_TUSERDATA) return isUsertypeOfTag(L, lo, tag, type);
    if (lo < 0 && lo > LUA_REGISTRYINDEX) lo = lua_absindex(L, lo);
    RememberedLookUps* state = rememberedLookUps(L);
    if (!rememberedLookUpsCurrent(L, state)) return isUsertypeOfTag(L, lo, tag, type);
    if (!lua_getmetatable(L, lo)) return false;
    const void* metatable = lua_topointer(L, -1);
    lua_settop(L, -2);
    const KindAnswer& known = kindSlot(state, metatable, type);
    if (known.metatable == metatable && known.type == type) return known.isKind;
    const lua_Integer version = state->seenVersion;
    const bool isKind = isUsertypeOfTag(L, lo, tag, type);
    rememberKind(L, lo, state, version, metatable, type, isKind);
    return isKind;
}

const char* tolua_typename(lua_State* L, int lo) {
    int tag = (lo == 0) ? LUA_TNONE : lua_type(L, lo);
    if (tag == LUA_TNONE) {
        lua_pushstring(L, "[no object]");
    } else if (tag == LUA_TUSERDATA) {
        if (!lua_getmetatable(L, lo)) {
            lua_pushstring(L, lua_typename(L, tag));
        } else {
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (!lua_isstring(L, -1)) {
                lua_pop(L, 1);
                lua_pushstring(L, "[undefined]");
            }
        }
    } else if (tag == LUA_TTABLE) {
        pushRegistryName(L, lo);
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, "table");
        } else {
            lua_pushstring(L, "class ");
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
    } else {
        lua_pushstring(L, lua_typename(L, tag));
    }
    return lua_tostring(L, -1);
}

// Raises a Lua error (and does not return) for every form but an unknown "#x".
// Nothing here owns memory: the long jump leaves no C++ object behind.
void tolua_error(lua_State* L, const char* msg, tolua_Error* err) {
    if (msg[0] != '#') {
        luaL_error(L, "%s", msg);
        return;
    }
    if (msg[1] != 'f' && msg[1] != 'v') return;
    const char* expected = err->type;
    const char* provided = tolua_typename(L, err->index);
    if (msg[1] == 'f') {
        if (err->array)
            luaL_error(L, "%s\n     argument #%d is array of '%s'; array of '%s' expected.\n", msg + 2, err->index,
                       provided, expected);
        luaL_error(L, "%s\n     argument #%d is '%s'; '%s' expected.\n", msg + 2, err->index, provided, expected);
    } else {
        if (err->array)
            luaL_error(L, "%s\n     value is array of '%s'; array of '%s' expected.\n", msg + 2, provided, expected);
        luaL_error(L, "%s\n     value is '%s'; '%s' expected.\n", msg + 2, provided, expected);
    }
}

int tolua_isnoobj(lua_State* L, int lo, tolua_Error* err) { return absent(L, lo) ? 1 : refuse(err, lo, "[no object]"); }

int tolua_isvalue(lua_State* L, int lo, int def, tolua_Error* err) {
    return (def || !absent(L, lo)) ? 1 : refuse(err, lo, "value");
}

int tolua_isvaluenil(lua_State* L, int lo, tolua_Error* err) {
    if (absent(L, lo) || !lua_isnil(L, lo)) return 0;
    refuse(err, lo, "value");
    return 1;
}

int tolua_isboolean(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    return (lua_isnil(L, lo) || lua_isboolean(L, lo)) ? 1 : refuse(err, lo, "boolean");
}

int tolua_isnumber(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    return lua_isnumber(L, lo) ? 1 : refuse(err, lo, "number");
}

int tolua_isstring(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    const int tag = lua_type(L, lo);  // lua_isstring: a string, or a number (converted when read)
    return (tag == LUA_TNIL || tag == LUA_TSTRING || tag == LUA_TNUMBER) ? 1 : refuse(err, lo, "string");
}

int tolua_istable(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    return lua_istable(L, lo) ? 1 : refuse(err, lo, "table");
}

int tolua_isuserdata(lua_State* L, int lo, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    return (lua_isnil(L, lo) || lua_isuserdata(L, lo)) ? 1 : refuse(err, lo, "userdata");
}

int tolua_isusertable(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    if (!absent(L, lo) && lua_istable(L, lo)) {
        int index = lua_absindex(L, lo);
        int top = lua_gettop(L);
        lua_pushvalue(L, index);
        lua_pushstring(L, ".isclass");
        lua_rawget(L, index);
        bool isClass = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (isClass && lua_getmetatable(L, index)) lua_replace(L, -2);
        pushRegistryName(L, -1);
        bool ok = false;
        if (const char* name = lua_tostring(L, -1)) {
            ok = std::strcmp(name, type) == 0 ||
                 (std::strncmp(name, "const ", 6) == 0 && std::strcmp(name + 6, type) == 0);
        }
        lua_settop(L, top);
        if (ok) return 1;
    }
    return refuse(err, lo, type);
}

int tolua_isusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    if (def && absent(L, lo)) return 1;
    if (lua_isnil(L, lo) || isUsertype(L, lo, type)) return 1;
    return refuse(err, lo, type);
}

int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    if (!absent(L, lo) && lua_isfunction(L, lo)) return 1;
    return refuse(err, lo, "[not function]");
}

int toluafix_istable(lua_State* L, int lo, const char* type, int def, tolua_Error* err) {
    return tolua_istable(L, lo, def, err);
}

int tolua_isvaluearray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return tolua_istable(L, lo, def, err);
}

int tolua_isbooleanarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, "boolean",
                     [](lua_State* s, int i) { return lua_isnil(s, i) || lua_isboolean(s, i); });
}

int tolua_isnumberarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, "number", [](lua_State* s, int i) { return lua_isnumber(s, i) != 0; });
}

int tolua_isstringarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, "string",
                     [](lua_State* s, int i) { return lua_isnil(s, i) || lua_isstring(s, i); });
}

int tolua_istablearray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, "table", [](lua_State* s, int i) { return lua_istable(s, i); });
}

int tolua_isuserdataarray(lua_State* L, int lo, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, "userdata",
                     [](lua_State* s, int i) { return lua_isnil(s, i) || lua_isuserdata(s, i); });
}

int tolua_isusertypearray(lua_State* L, int lo, const char* type, int dim, int def, tolua_Error* err) {
    return arrayTest(L, lo, dim, def, err, type,
                     [](lua_State* s, int i) { return lua_isnil(s, i) || lua_isuserdata(s, i); });
}

bool luaval_is_usertype(lua_State* L, int lo, const char* type, int def) {
    if (def && absent(L, lo)) return true;
    if (absent(L, lo)) return false;
    if (lua_isnil(L, lo)) return true;
    return isUsertype(L, lo, type);
}
