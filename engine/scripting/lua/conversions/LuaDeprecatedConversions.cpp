#include "scripting/lua/conversions/LuaDeprecatedConversions.h"

#include <string>
#include <typeinfo>

#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Float.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"
#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/conversions/NestingPath.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

using namespace stage2d;

namespace {

bool isVectorTable(lua_State* L, int lo) {
    lua_rawgeti(L, lo, 1);
    bool vector = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return vector;
}

// Nested tables and containers are bounded as the value conversions bound
// them: a deeper or self-containing table is refused, a deeper or
// self-containing container is left out of its parent.
using TablePath = NestingPath<kMaxScriptTableDepth>;
using ContainerPath = NestingPath<kMaxPushedValueDepth>;

// key, value, a copy of the key, the next level's entry
constexpr int kSlotsPerLevel = 4;

bool toArray(lua_State* L, int lo, __Array** ret, TablePath& path);
bool toDictionary(lua_State* L, int lo, __Dictionary** ret, TablePath& path);

// The engine object, boxed scalar or nested container for the value at
// `index`, in *ret (null for values that have no such form). False when a
// nested table is refused.
bool boxedValue(lua_State* L, int index, TablePath& path, Ref** ret) {
    *ret = nullptr;
    switch (lua_type(L, index)) {
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA:
            *ret = static_cast<Ref*>(tolua_tousertype(L, index, nullptr));
            return true;
        case LUA_TTABLE:
            if (isVectorTable(L, index)) {
                __Array* nested = nullptr;
                if (!toArray(L, index, &nested, path)) return false;
                *ret = nested;
            } else {
                __Dictionary* nested = nullptr;
                if (!toDictionary(L, index, &nested, path)) return false;
                *ret = nested;
            }
            return true;
        case LUA_TSTRING: {
            size_t size = 0;
            const char* text = lua_tolstring(L, index, &size);
            *ret = __String::create(std::string(text, size));
            return true;
        }
        case LUA_TBOOLEAN:
            *ret = __Bool::create(lua_toboolean(L, index) != 0);
            return true;
        case LUA_TNUMBER:
            *ret = __Double::create(lua_tonumber(L, index));
            return true;
        default:
            return true;
    }
}

// Containers built here are autoreleased: a refused conversion leaves its
// partial result to the pool.
bool toArray(lua_State* L, int lo, __Array** ret, TablePath& path) {
    const size_t len = lua_rawlen(L, lo);
    if (len == 0) return true;
    if (!path.enterTable(L, lo, kSlotsPerLevel)) return false;
    __Array* array = __Array::createWithCapacity(static_cast<ssize_t>(len));
    bool ok = array != nullptr;
    for (size_t i = 1; ok && i <= len; ++i) {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(i)); /* ... element */
        Ref* value = nullptr;
        if (!lua_isnil(L, -1)) ok = boxedValue(L, lua_gettop(L), path, &value);
        if (value) array->addObject(value);
        lua_pop(L, 1); /* ... */
    }
    path.leave();
    if (ok) *ret = array;
    return ok;
}

bool toDictionary(lua_State* L, int lo, __Dictionary** ret, TablePath& path) {
    if (!path.enterTable(L, lo, kSlotsPerLevel)) return false;
    __Dictionary* dict = nullptr;
    bool ok = true;
    lua_pushnil(L);                /* ... nil */
    while (lua_next(L, lo) != 0) { /* ... key value */
        int keyType = lua_type(L, -2);
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            if (!dict) dict = __Dictionary::create();
            lua_pushvalue(L, -2); /* ... key value key: the text from a copy keeps lua_next valid */
            size_t size = 0;
            const char* text = lua_tolstring(L, -1, &size);
            std::string key(text, size);
            lua_pop(L, 1); /* ... key value */
            Ref* value = nullptr;
            ok = boxedValue(L, lua_gettop(L), path, &value);
            if (value) dict->setObject(value, key);
        }
        lua_pop(L, ok ? 1 : 2); /* ... key, or ... when refused */
        if (!ok) break;
    }
    path.leave();
    if (ok) *ret = dict;
    return ok;
}

bool pushArray(lua_State* L, __Array* array, ContainerPath& path);
bool pushDictionary(lua_State* L, __Dictionary* dict, ContainerPath& path);

// Pushes one element of a deprecated container; false (nothing pushed) for an
// object with neither a script type nor a boxed form, and for a nested
// container that is too deep or contains itself.
bool pushBoxed(lua_State* L, Ref* object, ContainerPath& path) {
    auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
    if (found != luaTypeByTypeInfoName.end()) {
        // No reference of its own: the proxy goes when the object dies (the
        // engine removes it), so a retain here would never be given back.
        toluafix_pushusertype_ccobject(L, static_cast<int>(object->_ID), &object->_luaID, object,
                                       found->second.c_str());
    } else if (auto* text = dynamic_cast<__String*>(object)) {
        lua_pushlstring(L, text->getCString(), static_cast<size_t>(text->length()));
    } else if (auto* dict = dynamic_cast<__Dictionary*>(object)) {
        return pushDictionary(L, dict, path);
    } else if (auto* array = dynamic_cast<__Array*>(object)) {
        return pushArray(L, array, path);
    } else if (auto* number = dynamic_cast<__Double*>(object)) {
        lua_pushnumber(L, number->getValue());
    } else if (auto* single = dynamic_cast<__Float*>(object)) {
        lua_pushnumber(L, single->getValue());
    } else if (auto* integer = dynamic_cast<__Integer*>(object)) {
        lua_pushinteger(L, integer->getValue());
    } else if (auto* flag = dynamic_cast<__Bool*>(object)) {
        lua_pushboolean(L, flag->getValue());
    } else {
        return false;
    }
    return true;
}

bool pushArray(lua_State* L, __Array* array, ContainerPath& path) {
    if (!lua_checkstack(L, 3) || !path.enter(array)) return false;  // table, key, value
    lua_newtable(L);                                                /* ... t */
    lua_Integer index = 1;
    for (ssize_t i = 0; i < array->count(); ++i) {
        Ref* object = array->getObjectAtIndex(i);
        if (!object) break;
        if (pushBoxed(L, object, path)) lua_rawseti(L, -2, index++); /* ... t */
    }
    path.leave();
    return true;
}

bool pushDictionary(lua_State* L, __Dictionary* dict, ContainerPath& path) {
    if (!lua_checkstack(L, 3) || !path.enter(dict)) return false;  // table, key, value
    lua_newtable(L);                                               /* ... t */
    __Array* keys = dict->allKeys();
    for (ssize_t i = 0; keys && i < keys->count(); ++i) {
        Ref* key = keys->getObjectAtIndex(i);
        std::string name;
        Ref* object = nullptr;
        if (auto* text = dynamic_cast<__String*>(key)) {
            name = text->getCString();
            object = dict->objectForKey(name);
        } else if (auto* number = dynamic_cast<__Integer*>(key)) {
            name = std::to_string(number->getValue());
            object = dict->objectForKey(static_cast<int64_t>(number->getValue()));
        }
        if (!object) continue;
        lua_pushlstring(L, name.data(), name.size()); /* ... t k */
        if (pushBoxed(L, object, path))               /* ... t k v */
            lua_rawset(L, -3);                        /* ... t */
        else
            lua_pop(L, 1); /* ... t */
    }
    path.leave();
    return true;
}

}  // namespace

bool luaval_to_array(lua_State* L, int lo, __Array** ret, const char*) {
    if (!L || !ret) return false;
    tolua_Error err;
    if (!tolua_istable(L, lo, 0, &err)) return false;
    TablePath path;
    return toArray(L, lua_absindex(L, lo), ret, path);
}

bool luaval_to_dictionary(lua_State* L, int lo, __Dictionary** ret, const char*) {
    if (!L || !ret) return false;
    tolua_Error err;
    if (!tolua_istable(L, lo, 0, &err)) return false;
    TablePath path;
    return toDictionary(L, lua_absindex(L, lo), ret, path);
}

bool luavals_variadic_to_array(lua_State* L, int argc, __Array** ret) {
    if (!L || !ret || argc == 0) return false;
    __Array* array = __Array::create();
    *ret = array;
    for (int i = 0; i < argc; ++i) {
        int index = i + 2;
        switch (lua_type(L, index)) {
            case LUA_TNUMBER:
                array->addObject(__Integer::create(truncateToInt32(lua_tonumber(L, index))));
                break;
            case LUA_TSTRING:
                array->addObject(__String::create(lua_tostring(L, index)));
                break;
            case LUA_TUSERDATA: {
                if (!luaval_is_usertype(L, index, "cc.Ref", 0)) return false;
                if (auto* object = static_cast<Ref*>(tolua_tousertype(L, index, nullptr))) array->addObject(object);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// The boxed containers are walked as their entries are pushed: the collector
// takes no step meanwhile, so no finalizer changes them under the walk.
void array_to_luaval(lua_State* L, __Array* inValue) {
    if (!L) return;
    const CollectorPause pause(L);
    ContainerPath path;
    if (!inValue || !pushArray(L, inValue, path)) lua_pushnil(L);
}

void dictionary_to_luaval(lua_State* L, __Dictionary* dict) {
    if (!L) return;
    const CollectorPause pause(L);
    ContainerPath path;
    if (!dict || !pushDictionary(L, dict, path)) lua_pushnil(L);
}
