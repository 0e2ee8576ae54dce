// The global table "tolua" that scripts use to inspect and manage proxies.

#include <cstring>

#include <typeinfo>

#include "foundation/base/Ref.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/ScriptReferences.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

using namespace tolua_detail;

namespace {

// The script type of the engine's reference-counted root class.
constexpr const char* kRefType = "cc.Ref";

bool isProxy(lua_State* L, int index) { return lua_type(L, index) == LUA_TUSERDATA; }

void* proxyPointer(lua_State* L, int index) {
    void* block = lua_touserdata(L, index);
    return block ? *static_cast<void**>(block) : nullptr;
}

// Whether the userdata at `index` is a proxy this runtime made and still
// holds: its metatable is a registered type's and the type's proxy box keeps
// it under its native pointer. Foreign userdata (io.stdout), userdata given a
// class metatable by a script and proxies whose object was removed are not.
bool isRuntimeProxy(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (!isProxy(L, index) || lua_rawlen(L, index) < sizeof(void*)) return false;
    if (!lua_getmetatable(L, index)) return false; /* ... mt */
    const int top = lua_gettop(L);
    lua_pushvalue(L, top);
    lua_rawget(L, LUA_REGISTRYINDEX); /* ... mt name */
    bool made = lua_type(L, -1) == LUA_TSTRING;
    if (made) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, top); /* ... mt name box|nil */
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, LUA_REGISTRYINDEX); /* ... mt name box */
        }
        made = false;
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, proxyPointer(L, index));
            lua_rawget(L, -2); /* ... mt name box proxy|nil */
            made = lua_rawequal(L, -1, index);
        }
    }
    lua_settop(L, top - 1);
    return made;
}

// Whether the type named `derived` is `base` or derives from it.
bool typeIsA(lua_State* L, const char* derived, const char* base) {
    const int top = lua_gettop(L);
    bool isA = std::strcmp(derived, base) == 0;
    if (!isA) {
        lua_pushstring(L, "tolua_super");
        lua_rawget(L, LUA_REGISTRYINDEX); /* ... super */
        luaL_getmetatable(L, derived);    /* ... super mt */
        lua_rawget(L, -2);                /* ... super bases */
        if (lua_istable(L, -1)) {
            lua_pushstring(L, base);
            lua_rawget(L, -2); /* ... super bases flag */
            isA = lua_toboolean(L, -1);
        }
    }
    lua_settop(L, top);
    return isA;
}

// @script tolua.type
//   tolua.type(value) -> string
//   The script type of an engine object ("cc.Sprite"), else Lua's type name.
int type(lua_State* L) {
    tolua_typename(L, lua_gettop(L));
    return 1;
}

// Only a class that has a collector of its own can be owned by a script: the
// default collector free()s, which is wrong for every object this engine
// makes, and a class without one (singletons, objects owned elsewhere) is
// never to be destroyed from a script.
bool hasOwnCollector(lua_State* L, int proxy) {
    if (!lua_getmetatable(L, proxy)) return false; /* ... mt */
    lua_pushstring(L, ".collector");
    lua_rawget(L, -2); /* ... mt collector */
    const bool found = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return found;
}

// Whether the proxy at `index` is of a reference-counted class.
bool isRefProxy(lua_State* L, int index) {
    const char* name = tolua_typename(L, index); /* ... name */
    const bool counted = typeIsA(L, name, kRefType);
    lua_pop(L, 1);
    return counted;
}

// Objects of classes without reference counts that a script constructor made
// and whose proxy's collector the script then relieved (releaseownership):
// the script holds them itself, and only they may go back to the collector.
// Every other object of such a class that a script sees is the engine's (a
// singleton, the audio engine's profiles, a property tree's namespaces): the
// collector would delete it under its owner, or as the wrong type. The table
// is keyed by address: nothing but the collector deletes such an object, so
// the address names it while it is listed.
const char kGivenUp = 0;

void pushGivenUp(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kGivenUp) == LUA_TTABLE) return; /* ... given */
    lua_pop(L, 1);                                                          /* ... */
    lua_newtable(L);                                                        /* ... given */
    lua_pushvalue(L, -1);                                                   /* ... given given */
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kGivenUp);                           /* ... given */
}

bool isGivenUp(lua_State* L, void* value) {
    pushGivenUp(L);
    const bool listed = lua_rawgetp(L, -1, value) != LUA_TNIL; /* ... given flag|nil */
    lua_pop(L, 2);
    return listed;
}

void setGivenUp(lua_State* L, void* value, bool listed) {
    pushGivenUp(L); /* ... given */
    if (listed)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);        /* ... given flag|nil */
    lua_rawsetp(L, -2, value); /* ... given */
    lua_pop(L, 1);
}

// takeownership of a reference-counted object: the collector takes one of the
// script's own references. The collection runs finalizers, which may give
// that reference back or end the object: it is held until the call returns,
// and the script's count is read after the collection.
bool takeReference(lua_State* L) {
    auto* object = static_cast<stage2d::Ref*>(proxyPointer(L, 1));
    if (object->isBeingDestroyed()) return false;
    stage2d::holdForBoundCall(object);
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (proxyPointer(L, 1) != object || stage2d::scriptReferencesOn(L, object) == 0) return false;
    if (!tolua_register_gc(L, 1)) return false;
    stage2d::takeScriptReference(L, object);
    // The proxy's collection now ends the reference: it must be collectable.
    tolua_remove_value_from_root(L, object);
    return true;
}

// takeownership of an object without reference counts: only one the script
// holds itself since it relieved the collector.
bool takeGivenUp(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    void* value = proxyPointer(L, 1);  // the collection may have ended the object (its owner went)
    if (value == nullptr || !isGivenUp(L, value) || !tolua_register_gc(L, 1)) return false;
    setGivenUp(L, value, false);
    return true;
}

// @script tolua.takeownership
//   tolua.takeownership(object) -> boolean
//   Lets the collector destroy the object with its proxy: only an object the script owns, of a class
//   with a collector of its own. A reference-counted object's collector gives back one of the
//   script's own references, which it takes: false when the script holds none. Any other object
//   only after tolua.releaseownership gave it to the script: false for what the engine owns.
int takeOwnership(lua_State* L) {
    bool registered = false;
    if (isRuntimeProxy(L, 1) && proxyPointer(L, 1) && hasOwnCollector(L, 1))
        registered = isRefProxy(L, 1) ? takeReference(L) : takeGivenUp(L);
    lua_pushboolean(L, registered);
    return 1;
}

// @script tolua.releaseownership
//   tolua.releaseownership(object) -> boolean
//   Undoes takeownership (or the ownership a script constructor gave the collector): the object is
//   the script's, and takeownership may hand it back. A reference-counted object's reference that
//   the collector held goes to the script, which ends it with release.
int releaseOwnership(lua_State* L) {
    bool released = false;
    if (isProxy(L, 1)) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        void* value = proxyPointer(L, 1);
        lua_pushstring(L, "tolua_gc");
        lua_rawget(L, LUA_REGISTRYINDEX);
        int gc = lua_gettop(L);
        lua_pushlightuserdata(L, value);
        lua_rawget(L, gc);
        if (lua_getmetatable(L, 1) && lua_rawequal(L, -1, -2)) {
            lua_pushlightuserdata(L, value);
            lua_pushnil(L);
            lua_rawset(L, gc);
            released = true;
        }
        lua_settop(L, 1);
        if (released && value && isRefProxy(L, 1)) {
            // The collector's reference is the script's now, to end with
            // release; the object lives on as any object the script holds,
            // and its end clears the proxy.
            auto* object = static_cast<stage2d::Ref*>(value);
            stage2d::addScriptReference(L, object);
            const char* name = tolua_typename(L, 1); /* object name */
            toluafix_pushusertype_ccobject(L, static_cast<int>(object->_ID), &object->_luaID, object, name);
            lua_settop(L, 1);
        } else if (released && value) {
            setGivenUp(L, value, true);
        }
    }
    lua_pushboolean(L, released);
    return 1;
}

// @script tolua.cast
//   tolua.cast(object, typeName: string) -> object or nil
//   The object as that script type: up its hierarchy always, down only to a type it really is.
int cast(lua_State* L) {
    const char* typeName = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    tolua_detail::pushCast(L, 1, typeName);
    return 1;
}

// @script tolua.isnull
//   tolua.isnull(object) -> boolean
//   Whether the proxy no longer has an object (it was destroyed) or is no proxy.
int isNull(lua_State* L) {
    int last = lua_gettop(L);
    bool null = true;
    if (last > 0 && lua_islightuserdata(L, last))
        null = lua_touserdata(L, last) == nullptr;
    else if (last > 0 && isProxy(L, last))
        null = proxyPointer(L, last) == nullptr;
    lua_pushboolean(L, null);
    return 1;
}

// @script tolua.inherit
//   tolua.inherit(table, object)
//   Makes the table stand for the object in engine calls (its ".c_instance").
int inherit(lua_State* L) {
    int last = lua_gettop(L);
    if (last >= 2 && lua_istable(L, last - 1)) {
        lua_pushstring(L, ".c_instance");
        lua_pushvalue(L, last);
        lua_rawset(L, last - 1);
    }
    return 0;
}

// @script tolua.setpeer
//   tolua.setpeer(object, peer: table or nil)
//   A table whose fields the object's proxy shows as its own.
int setPeer(lua_State* L) {
    int last = lua_gettop(L);
    if (last < 2 || !isProxy(L, last - 1)) {
        luaL_error(L, "Invalid argument #1 to setpeer: userdata expected.");
        return 0;
    }
    if (lua_isnil(L, last)) {
        lua_pop(L, 1);
        lua_pushvalue(L, LUA_REGISTRYINDEX);
    }
    lua_setuservalue(L, last - 1);
    return 0;
}

// @script tolua.getpeer
//   tolua.getpeer(object) -> table or nil
int getPeer(lua_State* L) {
    int last = lua_gettop(L);
    if (last > 0 && isProxy(L, last)) {
        lua_getuservalue(L, last);
        if (lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX)) return 1;
    }
    lua_pushnil(L);
    return 1;
}

// @script tolua.getcfunction
//   tolua.getcfunction(classOrObject, name: string) -> function or nil
//   The engine's own function of that name that a script replaced in the class.
int getCFunction(lua_State* L) {
    if (!lua_isstring(L, 2)) {
        luaL_error(L, "Invalid argument #2 to getcfunction: string expected.");
        return 0;
    }
    if (!lua_getmetatable(L, 1)) {
        luaL_error(L, "Invalid argument #1 to getcfunction: class or object expected.");
        return 0;
    }
    int current = lua_gettop(L);
    for (int step = 0; step < kMaxMetatableWalk; ++step) {
        lua_pushstring(L, ".backup");
        lua_rawget(L, current);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1)) return 1;
        }
        lua_settop(L, current);
        if (!lua_getmetatable(L, current)) return 0;
        lua_replace(L, current);
    }
    return 0;  // a chain this long loops: nothing found
}

// @script tolua.iskindof
//   tolua.iskindof(classOrObject, typeName: string) -> boolean
int isKindOf(lua_State* L) {
    const char* typeName = luaL_checkstring(L, 2);
    if (!lua_getmetatable(L, 1)) {
        luaL_error(L, "Invalid argument #1 to iskindof: class or object expected.");
        return 0;
    }
    lua_pop(L, 1);
    tolua_Error err;
    lua_pushboolean(L, tolua_isusertype(L, 1, typeName, 0, &err));
    return 1;
}

// Whether the object behind the proxy at `lo`, of script type `current`, may
// be seen as `target`. Up its own hierarchy (or staying) always; down only to a
// type its object really is, which is known for engine objects (derived from
// Ref, pushed as their Ref part): their dynamic class's script type must be
// `target` or derive from it. Any other down cast would let the next call read
// the object as something it is not.
bool mayCast(lua_State* L, void* value, const char* current, const char* target) {
    if (typeIsA(L, current, target)) return true;
    if (!typeIsA(L, target, current) || !typeIsA(L, current, kRefType)) return false;
    const stage2d::Ref* object = static_cast<const stage2d::Ref*>(value);
    auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
    return found != luaTypeByTypeInfoName.end() && typeIsA(L, found->second.c_str(), target);
}

}  // namespace

void tolua_detail::pushCast(lua_State* L, int lo, const char* type) {
    lo = lua_absindex(L, lo);
    void* value = isRuntimeProxy(L, lo) ? proxyPointer(L, lo) : nullptr;
    bool declared = false;
    if (value && type) {
        declared = luaL_getmetatable(L, type) == LUA_TTABLE; /* ... mt|nil */
        lua_pop(L, 1);                                       /* ... */
    }
    if (!declared) {
        lua_pushnil(L);
        return;
    }
    const char* current = tolua_typename(L, lo); /* ... name */
    const bool allowed = mayCast(L, value, current, type);
    lua_pop(L, 1); /* ... */
    if (allowed)
        tolua_pushusertype(L, value, type);
    else
        lua_pushnil(L);
}

void tolua_detail::openScriptModule(lua_State* L) {
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "tolua", 0);
    tolua_beginmodule(L, "tolua");
    tolua_function(L, "type", type);
    tolua_function(L, "takeownership", takeOwnership);
    tolua_function(L, "releaseownership", releaseOwnership);
    tolua_function(L, "cast", cast);
    tolua_function(L, "isnull", isNull);
    tolua_function(L, "inherit", inherit);
    tolua_function(L, "setpeer", setPeer);
    tolua_function(L, "getpeer", getPeer);
    tolua_function(L, "getcfunction", getCFunction);
    tolua_function(L, "iskindof", isKindOf);
    tolua_endmodule(L);
    tolua_endmodule(L);
}
