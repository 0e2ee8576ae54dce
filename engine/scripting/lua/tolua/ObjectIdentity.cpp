#include <cstdio>
#include <optional>
#include <typeinfo>

#include "foundation/base/Ref.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

std::unordered_map<std::string, std::string> luaTypeByTypeInfoName;
std::unordered_map<std::string, std::string> luaTypeByClassName;

namespace {

constexpr const char* kPtrMapping = "toluafix_refid_ptr_mapping";
constexpr const char* kTypeMapping = "toluafix_refid_type_mapping";
constexpr const char* kFunctionMapping = "toluafix_refid_function_mapping";

int g_functionRefId = 0;  // never reset, never reused

void pushRegistryTable(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

void toluafix_open(lua_State* L) {
    for (const char* key : {kPtrMapping, kTypeMapping, kFunctionMapping}) {
        lua_pushstring(L, key);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, stage2d::Ref* object, const char* type) {
    if (!object || !p_refid) {
        lua_pushnil(L);
        return -1;
    }
    // The most derived script type known for the object's dynamic class. The
    // string is looked up, not copied: no C++ temporary may outlive a Lua error.
    const char* scriptType = type;
    auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
    if (found != luaTypeByTypeInfoName.end()) scriptType = found->second.c_str();

    // A type without a metatable pushes nil: no identity is recorded for an
    // object that never reached the script.
    const bool declared = luaL_getmetatable(L, scriptType) == LUA_TTABLE; /* ... mt|nil */
    lua_pop(L, 1);                                                        /* ... */
    if (!declared) {
        lua_pushnil(L);
        return 0;
    }

    // Recording the identity and making the proxy allocate: a collector step
    // may run a finalizer that drops the object's last owner, or raises. In a
    // bound call the object is held through the call's holds, given back when
    // the push ends, or by the holds' own clean-up when a finalizer's error
    // ends the call: it outlives the push, and when it goes right after, its
    // proxy exists and is cleared as any destroyed object's is, never left
    // referring to freed memory. Elsewhere (engine code pushing a callback's
    // values; the object may live on that code's stack) the collector takes
    // no step here.
    const bool inCall = stage2d::insideBoundCall();
    const stage2d::BoundCallScope heldBefore = stage2d::currentHolds();
    std::optional<stage2d::CollectorPause> pause;
    if (inCall)
        stage2d::holdForBoundCall(object);
    else
        pause.emplace(L);
    // The identity is recorded in each state the object reaches, not only on
    // its first push ever: an object that outlived the script engine it was
    // first pushed to (kept by a cache while the engine was made anew) still
    // carries its id, and a state that never recorded it could not clear its
    // proxy when the object goes.
    pushRegistryTable(L, kPtrMapping);                        /* ... ptrs */
    const bool known = lua_rawgeti(L, -1, refid) != LUA_TNIL; /* ... ptrs ptr|nil */
    lua_pop(L, 2);                                            /* ... */
    if (!known) {
        *p_refid = refid;
        pushRegistryTable(L, kPtrMapping);
        lua_pushinteger(L, refid);
        lua_pushlightuserdata(L, object);
        lua_rawset(L, -3);
        lua_pop(L, 1);

        pushRegistryTable(L, kTypeMapping);
        lua_pushinteger(L, refid);
        lua_pushstring(L, scriptType);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    tolua_pushusertype_and_addtoroot(L, object, scriptType);
    if (inCall) stage2d::leaveBoundCall(heldBefore);
    return 0;
}

int toluafix_remove_ccobject_by_refid(lua_State* L, int refid) {
    if (refid == 0) return -1;
    // Runs as an object is destroyed, anywhere in the engine: no collector
    // step may raise a finalizer's error through it, nor leave the proxy
    // referring to the freed object.
    const stage2d::CollectorPause pause(L);
    int top = lua_gettop(L);

    pushRegistryTable(L, kPtrMapping);
    int ptrMapping = lua_gettop(L);
    lua_pushinteger(L, refid);
    lua_rawget(L, ptrMapping);
    void* ptr = lua_touserdata(L, -1);
    bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!known) {
        lua_settop(L, top);
        return -2;
    }
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, ptrMapping);

    pushRegistryTable(L, kTypeMapping);
    int typeMapping = lua_gettop(L);
    lua_pushinteger(L, refid);
    lua_rawget(L, typeMapping);
    if (lua_isnil(L, -1)) {
        std::printf("[LUA ERROR] remove CCObject with NULL type, refid: %d, ptr: %p\n", refid, ptr);
        lua_settop(L, top);
        return -1;
    }
    const char* type = lua_tostring(L, -1);  // kept alive on the stack below
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, typeMapping);

    // The type's box, or the registry's when the type has none, or no
    // metatable at all (then the proxy is not found: -3).
    if (luaL_getmetatable(L, type) == LUA_TTABLE) { /* ... mt */
        lua_pushstring(L, "tolua_ubox");            /* ... mt "tolua_ubox" */
        lua_rawget(L, -2);                          /* ... mt box|nil */
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX); /* ... box */
    }
    int box = lua_gettop(L);

    tolua_remove_value_from_root(L, ptr);

    lua_pushlightuserdata(L, ptr);
    lua_rawget(L, box);
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return -3;
    }
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // drop the fields scripts stored on it
    lua_setuservalue(L, -2);
    void** block = static_cast<void**>(lua_touserdata(L, -1));
    if (!block) {
        std::printf("[LUA ERROR] remove CCObject with NULL userdata, refid: %d, ptr: %p, type: %s\n", refid, ptr, type);
        lua_settop(L, top);
        return -1;
    }
    *block = nullptr;
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, box);
    lua_settop(L, top);
    return 0;
}

int toluafix_ref_function(lua_State* L, int lo, int def) {
    if (!lua_isfunction(L, lo)) return 0;
    const stage2d::CollectorPause pause(L);
    lo = lua_absindex(L, lo);
    int id = ++g_functionRefId;
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, id);
    lua_pushvalue(L, lo);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return id;
}

void toluafix_get_function_by_refid(lua_State* L, int refid) {
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void toluafix_remove_function_by_refid(lua_State* L, int refid) {
    const stage2d::CollectorPause pause(L);
    pushRegistryTable(L, kFunctionMapping);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int toluafix_totable(lua_State* L, int lo, int def) { return lo; }

void toluafix_stack_dump(lua_State* L, const char* label) {
    int total = lua_gettop(L);
    std::printf("Total [%d] in lua stack: %s\n", total, label ? label : "");
    for (int i = -1; i >= -total; --i) {
        int t = lua_type(L, i);
        switch (t) {
            case LUA_TBOOLEAN:
                std::printf("  [%02d] boolean %s\n", i, lua_toboolean(L, i) ? "true" : "false");
                break;
            case LUA_TNUMBER:
                std::printf("  [%02d] number %g\n", i, lua_tonumber(L, i));
                break;
            case LUA_TSTRING:
                std::printf("  [%02d] string %s\n", i, lua_tostring(L, i));
                break;
            default:
                std::printf("  [%02d] %s\n", i, lua_typename(L, t));
                break;
        }
    }
    std::printf("\n");
}
