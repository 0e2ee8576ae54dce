#include "scripting/bindings/BindingSupport.h"

#include <cstdio>
#include <cstring>

namespace stage2d::bindings {

void Failure::keep(const char* text) { std::snprintf(what, sizeof what, "%s", text ? text : ""); }

namespace {

// Whether the value at `index` is the proxy of a destroyed object: a full
// userdata of a type the runtime registered (its metatable has a name in the
// registry) that refers to no object, or a table whose ".c_instance" is one.
bool isGoneProxy(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TTABLE) {
        lua_pushliteral(L, ".c_instance");
        lua_rawget(L, index); /* ... instance */
        const bool gone = lua_type(L, -1) == LUA_TUSERDATA && isGoneProxy(L, lua_gettop(L));
        lua_pop(L, 1);
        return gone;
    }
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < sizeof(void*)) return false;
    if (*static_cast<void* const*>(lua_touserdata(L, index)) != nullptr) return false;
    if (!lua_getmetatable(L, index)) return false; /* ... mt */
    lua_rawget(L, LUA_REGISTRYINDEX);              /* ... name|nil */
    const bool named = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return named;
}

}  // namespace

int goneArgument(lua_State* L) {
    const int top = lua_gettop(L);
    for (int index = 2; index <= top; ++index) {
        if (isGoneProxy(L, index)) return index;
    }
    return 0;
}

lua_Integer goneTableEntry(lua_State* L, int index) {
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer entry = 1; entry <= count; ++entry) {
        lua_rawgeti(L, index, entry); /* ... value */
        const bool gone = isGoneProxy(L, lua_gettop(L));
        lua_pop(L, 1);
        if (gone) return entry;
    }
    return 0;
}

int raiseStatus(lua_State* L, int status, const Failure& failure, const char* functionName, const char* countFormat,
                const char* scriptName, int argc, int expected) {
    // No form took the arguments: when one of them is an object that no
    // longer exists, that is what the script is told, as for the receiver.
    if (status == kWrongCount || status == kInvalidArguments) {
        if (const int gone = goneArgument(L)) return raiseGone(L, gone, functionName);
    }
    switch (status) {
        case kPushed:
            return 1;
        case kInvalidArguments:
            return luaL_error(L, "invalid arguments in function '%s'", functionName);
        case kOutOfMemory:
            return luaL_error(L, "not enough memory in function '%s'", functionName);
        case kRaised:
            return lua_error(L);  // the conversion's own error, unchanged
        case kThrew:
            return luaL_error(L, "error in function '%s': %s", functionName, failure.what);
        case kReceiverGone:
            return raiseGone(L, 1, functionName);
        case kArgumentGone:
            return raiseGone(L, failure.argument, functionName);
        default:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format is one of the generator's fixed wrong-count texts.
            return luaL_error(L, countFormat, scriptName, argc, expected);
#pragma GCC diagnostic pop
    }
}

namespace {

// Raises the error of a receiver that is absent, nil or of another type.
[[gnu::noinline]] void raiseWrongReceiver(lua_State* L, const char* luaType, const char* functionName) {
    tolua_Error err{};
    err.index = 1;
    err.array = 0;
    err.type = luaType;
    lua_pushfstring(L, "#ferror in function '%s'.", functionName);
    tolua_error(L, lua_tostring(L, -1), &err);
}

// The receiver's object once its type was accepted (`tag` is what argument 1
// was before the test).
void* acceptedReceiver(lua_State* L, int tag, const char* functionName, void* const** proxy) {
    // The type check left the proxy itself at index 1 (a ".c_instance" table is
    // replaced by it); a light userdata is refused as a destroyed object is.
    const bool full = tag == LUA_TUSERDATA || lua_type(L, 1) == LUA_TUSERDATA;
    auto* block = full ? static_cast<void* const*>(lua_touserdata(L, 1)) : nullptr;
    void* object = block ? *block : nullptr;
    if (!object) raiseGone(L, 1, functionName);
    if (proxy) *proxy = block;
    return object;
}

}  // namespace

void* checkedReceiver(lua_State* L, const char* luaType, const char* functionName, void* const** proxy) {
    // Absent or nil, else the type test that tolua_isusertype makes of a non-nil value.
    const int tag = lua_type(L, 1);
    if (tag <= LUA_TNIL || !tolua_detail::isUsertypeOfTag(L, 1, tag, luaType)) {
        raiseWrongReceiver(L, luaType, functionName);
        return nullptr;
    }
    return acceptedReceiver(L, tag, functionName, proxy);
}

void* checkedReceiver(lua_State* L, TypeLiteral luaType, const char* functionName, void* const** proxy) {
    const int tag = lua_type(L, 1);
    if (tag <= LUA_TNIL || !tolua_detail::isUsertypeOfLiteral(L, 1, tag, luaType.name)) {
        raiseWrongReceiver(L, luaType.name, functionName);
        return nullptr;
    }
    return acceptedReceiver(L, tag, functionName, proxy);
}

void refuseInheritedConstructor(lua_State* L, const char* luaType) {
    if (lua_type(L, 1) != LUA_TTABLE) return;
    lua_pushliteral(L, ".isclass");
    const bool isClass = lua_rawget(L, 1) != LUA_TNIL; /* ... flag */
    lua_pop(L, 1);
    if (!isClass || !lua_getmetatable(L, 1)) return; /* ... mt */
    lua_rawget(L, LUA_REGISTRYINDEX);                /* ... name|nil */
    const char* called = lua_tostring(L, -1);
    if (called == nullptr || std::strcmp(called, luaType) == 0) {
        lua_pop(L, 1);
        return;
    }
    luaL_error(L, "%s has no constructor new of its own (the inherited %s:new makes a %s, not a %s)", called, luaType,
               luaType, called);
}

int raiseGone(lua_State* L, int index, const char* functionName) {
    if (index == 1) return luaL_error(L, "invalid 'self' in function '%s': the object no longer exists", functionName);
    return luaL_error(L, "invalid argument #%d in function '%s': the object no longer exists", index, functionName);
}

int raiseGoneEntry(lua_State* L, int index, lua_Integer entry, const char* functionName) {
    return luaL_error(L, "invalid argument #%d in function '%s': the object at entry %I no longer exists", index,
                      functionName, static_cast<LUA_INTEGER>(entry));
}

namespace {

// Registry tables of the owned proxies: owner key -> set of its proxies (weak
// keys), and proxy -> owner key (weak keys). An owner key is the owner
// object's address (light userdata) or an engine service's script type (string).
constexpr const char* kOwnedProxies = "stage2d_owned_proxies";
constexpr const char* kProxyOwners = "stage2d_proxy_owners";

void newWeakKeyedTable(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// Pushes the registry table `name`, made weak-keyed on first use.
void pushWeakTable(lua_State* L, const char* name) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, name) == LUA_TTABLE) return;
    lua_pop(L, 1);
    newWeakKeyedTable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Ties the proxy at `proxy` to the owner key on top of the stack (popped).
void tie(lua_State* L, int proxy) {
    const int key = lua_gettop(L);
    pushWeakTable(L, kProxyOwners); /* ... key owners */
    lua_pushvalue(L, proxy);
    lua_pushvalue(L, key);
    lua_rawset(L, -3);
    pushWeakTable(L, kOwnedProxies); /* ... key owners owned */
    lua_pushvalue(L, key);
    if (lua_rawget(L, -2) != LUA_TTABLE) { /* ... key owners owned set|nil */
        lua_pop(L, 1);
        newWeakKeyedTable(L);
        lua_pushvalue(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, proxy);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_settop(L, key - 1);
}

// Makes the proxy at `proxy` refer to no object and takes it out of its
// type's box, so that an object made later at the same address gets a fresh proxy.
void forgetProxy(lua_State* L, int proxy) {
    void* pointer = *static_cast<void**>(lua_touserdata(L, proxy));
    if (!pointer) return;
    const int top = lua_gettop(L);
    if (lua_getmetatable(L, proxy)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, LUA_REGISTRYINDEX);
        }
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, pointer);
            lua_rawget(L, -2);
            const bool boxed = lua_rawequal(L, -1, proxy);
            lua_pop(L, 1);
            if (boxed) {
                lua_pushlightuserdata(L, pointer);
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
    }
    lua_settop(L, top);
    lua_pushvalue(L, LUA_REGISTRYINDEX);  // drop the fields scripts stored on it
    lua_setuservalue(L, proxy);
    *static_cast<void**>(lua_touserdata(L, proxy)) = nullptr;
}

// Forgets every proxy tied to the owner key on top of the stack (popped).
void forgetOwned(lua_State* L) {
    const int key = lua_gettop(L);
    // Nothing was ever tied: nothing to forget (collectors also run while the state closes).
    if (lua_getfield(L, LUA_REGISTRYINDEX, kOwnedProxies) != LUA_TTABLE) { /* ... key owned|nil */
        lua_settop(L, key - 1);
        return;
    }
    lua_pushvalue(L, key);
    if (lua_rawget(L, -2) == LUA_TTABLE) { /* ... key owned set */
        const int set = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, set) != 0) { /* ... set proxy true */
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TUSERDATA) forgetProxy(L, lua_gettop(L));
        }
        lua_pushvalue(L, key);
        lua_pushnil(L);
        lua_rawset(L, set - 1);
    }
    lua_settop(L, key - 1);
}

}  // namespace

void tieToReceiver(lua_State* L) {
    const int proxy = lua_gettop(L);
    if (lua_type(L, proxy) != LUA_TUSERDATA || lua_type(L, 1) != LUA_TUSERDATA) return;
    pushWeakTable(L, kProxyOwners);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2); /* ... proxy owners owner|nil */
    if (lua_isnil(L, -1)) {
        void* receiverObject = *static_cast<void**>(lua_touserdata(L, 1));
        if (!receiverObject) {
            lua_settop(L, proxy);
            return;
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, receiverObject);
    }
    lua_remove(L, -2); /* ... proxy owner */
    tie(L, proxy);
}

void tieToClass(lua_State* L, const char* ownerType) {
    const int proxy = lua_gettop(L);
    if (lua_type(L, proxy) != LUA_TUSERDATA) return;
    lua_pushstring(L, ownerType);
    tie(L, proxy);
}

void forgetOwnedBy(lua_State* L, const void* owner) {
    if (!owner) return;
    lua_pushlightuserdata(L, const_cast<void*>(owner));
    forgetOwned(L);
}

void forgetOwnedByClass(lua_State* L, const char* ownerType) {
    lua_pushstring(L, ownerType);
    forgetOwned(L);
}

void forgetProxies(lua_State* L, const char* luaType) {
    const int top = lua_gettop(L);
    if (luaL_getmetatable(L, luaType) != LUA_TTABLE) {
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    const int box = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, box) != 0) {  // key: native pointer, value: proxy
        if (lua_type(L, -1) == LUA_TUSERDATA && tolua_detail::isUsertype(L, lua_gettop(L), luaType)) {
            void* pointer = lua_touserdata(L, -2);
            tolua_remove_value_from_root(L, pointer);
            lua_pushvalue(L, LUA_REGISTRYINDEX);  // drop the fields scripts stored on it
            lua_setuservalue(L, -2);
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
            lua_pushvalue(L, -2);
            lua_pushnil(L);
            lua_rawset(L, box);  // clearing the current key keeps the traversal valid
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

}  // namespace stage2d::bindings
