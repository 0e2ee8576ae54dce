#pragma once
// Object arguments and results: engine objects cross to scripts as proxies.
// Objects derived from Ref go through the object-identity tables (one rooted
// proxy per object); others are pushed by pointer.

#include <string>
#include <type_traits>
#include <typeinfo>

#include <lua.hpp>

#include "foundation/base/Ref.h"
#include "foundation/base/Vector.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/TypeLiteral.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

// A proxy's pointer as a T*. Objects derived from Ref are pushed as their Ref
// sub-object, so they come back through it.
template <class T>
T* proxyPointerAs(void* pointer) {
    if constexpr (std::is_base_of_v<stage2d::Ref, T>)
        return static_cast<T*>(static_cast<stage2d::Ref*>(pointer));
    else
        return static_cast<T*>(pointer);
}

// The script type registered for T's type-information name, else `fallback`.
template <class T>
const char* getLuaTypeName(const T* object, const char* fallback) {
    if (!object) return fallback;
    auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
    return found != luaTypeByTypeInfoName.end() ? found->second.c_str() : fallback;
}

namespace stage2d::conversions_detail {
// The part of luaval_to_object after the type test.
template <class T>
bool objectOfCheckedType(lua_State* L, int lo, T** ret) {
    void* pointer = tolua_tousertype(L, lo, nullptr);
    // A proxy whose object is gone is no argument (nil is taken as null).
    if (pointer == nullptr && !lua_isnil(L, lo)) return false;
    if constexpr (std::is_base_of_v<stage2d::Ref, T>) {
        // An object whose destructors are running is no argument to hold.
        if (pointer != nullptr && static_cast<stage2d::Ref*>(pointer)->isBeingDestroyed()) return false;
    }
    *ret = proxyPointerAs<T>(pointer);
    if constexpr (std::is_base_of_v<stage2d::Ref, T>) stage2d::holdForBoundCall(*ret);
    return true;
}
}  // namespace stage2d::conversions_detail

// An object argument of a bound call. A reference-counted one is held until
// the call ends (tolua/CallHolds.h): script code that runs while later
// arguments are converted (a finalizer, a metamethod) cannot free it.
template <class T>
bool luaval_to_object(lua_State* L, int lo, const char* type, T** ret, const char* funcName = "") {
    if (!L || !ret || lua_gettop(L) < lo) return false;
    if (!luaval_is_usertype(L, lo, type, 0)) return false;
    return stage2d::conversions_detail::objectOfCheckedType(L, lo, ret);
}

// The same, for a type named in the program's text: the type test remembers
// its answers (the generated bindings' object arguments).
template <class T>
bool luaval_to_object(lua_State* L, int lo, stage2d::TypeLiteral type, T** ret, const char* funcName = "") {
    if (!L || !ret || lua_gettop(L) < lo) return false;
    const int tag = lua_type(L, lo);
    if (tag != LUA_TNIL && !tolua_detail::isUsertypeOfLiteral(L, lo, tag, type.name)) return false;
    return stage2d::conversions_detail::objectOfCheckedType(L, lo, ret);
}

template <class T>
void object_to_luaval(lua_State* L, const char* type, T* ret) {
    if (!L) return;
    if (!ret) {
        lua_pushnil(L);
        return;
    }
    if constexpr (std::is_base_of_v<stage2d::Ref, T>) {
        auto* object = static_cast<stage2d::Ref*>(ret);
        toluafix_pushusertype_ccobject(L, static_cast<int>(object->_ID), &object->_luaID, object, type);
    } else {
        tolua_pushusertype(L, static_cast<void*>(ret), getLuaTypeName(ret, type));
    }
}

// Appends to `ret` the entries that are objects of T's script type (or derived).
template <class T>
bool luaval_to_ccvector(lua_State* L, int lo, stage2d::Vector<T>* ret, const char* funcName = "") {
    if (!L || !ret) return false;
    tolua_Error err;
    if (!tolua_istable(L, lo, 0, &err)) return false;
    using Element = std::remove_pointer_t<T>;
    auto found = luaTypeByTypeInfoName.find(typeid(Element).name());
    if (found == luaTypeByTypeInfoName.end()) return true;
    const char* type = found->second.c_str();
    size_t len = lua_rawlen(L, lo);
    for (size_t i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
        if (lua_isuserdata(L, -1) && luaval_is_usertype(L, lua_gettop(L), type, 0)) {
            if (auto* object = proxyPointerAs<Element>(tolua_tousertype(L, -1, nullptr))) ret->pushBack(object);
        }
        lua_pop(L, 1);
    }
    return true;
}

// The generated bindings' object-vector argument: every element 1 to the raw
// length must be a live proxy of `type` (or of a type derived from it).
// Unlike luaval_to_ccvector, which skips what it cannot use, any other
// element (nil hole, number, dead proxy, foreign userdata) refuses the whole
// table: the engine never receives a silently shortened list.
template <class T>
bool luaval_to_object_vector(lua_State* L, int lo, const char* type, stage2d::Vector<T*>* ret,
                             const char* funcName = "") {
    if (!L || !ret || lua_type(L, lo) != LUA_TTABLE) return false;
    const lua_Integer len = static_cast<lua_Integer>(lua_rawlen(L, lo));
    for (lua_Integer i = 1; i <= len; ++i) {
        lua_rawgeti(L, lo, i); /* ... element */
        T* object = nullptr;
        if (lua_type(L, -1) == LUA_TUSERDATA && luaval_is_usertype(L, lua_gettop(L), type, 0))
            object = proxyPointerAs<T>(tolua_tousertype(L, -1, nullptr));
        lua_pop(L, 1);
        if (!object) return false;
        ret->pushBack(object);
    }
    return true;
}

// The engine's own list is walked while its entries are pushed, and each push
// allocates: a collector step there could run a finalizer that changes the
// list (adds to it, moving its storage, or empties it, ending its elements).
// The collector takes no step during the walk (CollectorPause.h), so the script
// gets the list as it was, each element alive while it is pushed.
template <class T>
void ccvector_to_luaval(lua_State* L, const stage2d::Vector<T>& inValue) {
    if (!L) return;
    const stage2d::CollectorPause pause(L);
    lua_newtable(L);
    lua_Integer index = 1;
    for (T element : inValue) {
        if (!element) continue;
        auto found = luaTypeByTypeInfoName.find(typeid(*element).name());
        if (found == luaTypeByTypeInfoName.end()) continue;
        auto* object = static_cast<stage2d::Ref*>(element);
        toluafix_pushusertype_ccobject(L, static_cast<int>(object->_ID), &object->_luaID, object,
                                       found->second.c_str());
        lua_rawseti(L, -2, index++);
    }
}
