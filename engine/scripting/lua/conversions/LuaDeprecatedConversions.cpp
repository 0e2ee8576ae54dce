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

// The engine object, boxed scalar or nested container for the value at `index`;
// null for values that have no such form.
Ref* boxedValue(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      return static_cast<Ref*>(tolua_tousertype(L, index, nullptr));
    case LUA_TTABLE:
      if (isVectorTable(L, index)) {
        __Array* nested = nullptr;
        luaval_to_array(L, index, &nested);
        return nested;
      } else {
        __Dictionary* nested = nullptr;
        luaval_to_dictionary(L, index, &nested);
        return nested;
      }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      return __String::create(std::string(text, size));
    }
    case LUA_TBOOLEAN: return __Bool::create(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER: return __Double::create(lua_tonumber(L, index));
    default: return nullptr;
  }
}

// Pushes one element of a deprecated container; false (nothing pushed) for an
// object with neither a script type nor a boxed form.
bool pushBoxed(lua_State* L, Ref* object) {
  auto found = luaTypeByTypeInfoName.find(typeid(*object).name());
  if (found != luaTypeByTypeInfoName.end()) {
    object->retain();  // the script side's reference
    toluafix_pushusertype_ccobject(L, static_cast<int>(object->_ID), &object->_luaID, object,
                                   found->second.c_str());
  } else if (auto* text = dynamic_cast<__String*>(object)) {
    lua_pushlstring(L, text->getCString(), static_cast<size_t>(text->length()));
  } else if (auto* dict = dynamic_cast<__Dictionary*>(object)) {
    dictionary_to_luaval(L, dict);
  } else if (auto* array = dynamic_cast<__Array*>(object)) {
    array_to_luaval(L, array);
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

}  // namespace

bool luaval_to_array(lua_State* L, int lo, __Array** ret, const char*) {
  if (!L || !ret) return false;
  tolua_Error err;
  if (!tolua_istable(L, lo, 0, &err)) return false;
  lo = lua_absindex(L, lo);
  size_t len = lua_rawlen(L, lo);
  if (len == 0) return true;
  __Array* array = __Array::createWithCapacity(static_cast<ssize_t>(len));
  if (!array) return false;
  for (size_t i = 1; i <= len; ++i) {
    lua_rawgeti(L, lo, static_cast<lua_Integer>(i));
    if (!lua_isnil(L, -1))
      if (Ref* value = boxedValue(L, lua_gettop(L))) array->addObject(value);
    lua_pop(L, 1);
  }
  *ret = array;
  return true;
}

bool luaval_to_dictionary(lua_State* L, int lo, __Dictionary** ret, const char*) {
  if (!L || !ret) return false;
  tolua_Error err;
  if (!tolua_istable(L, lo, 0, &err)) return false;
  lo = lua_absindex(L, lo);
  __Dictionary* dict = nullptr;
  lua_pushnil(L);
  while (lua_next(L, lo) != 0) {
    int keyType = lua_type(L, -2);
    if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
      if (!dict) dict = __Dictionary::create();
      lua_pushvalue(L, -2);  // the key's text from a copy keeps lua_next valid
      size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      std::string key(text, size);
      lua_pop(L, 1);
      if (Ref* value = boxedValue(L, lua_gettop(L))) dict->setObject(value, key);
    }
    lua_pop(L, 1);
  }
  *ret = dict;
  return true;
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
      case LUA_TSTRING: array->addObject(__String::create(lua_tostring(L, index))); break;
      case LUA_TUSERDATA: {
        if (!luaval_is_usertype(L, index, "cc.Ref", 0)) return false;
        if (auto* object = static_cast<Ref*>(tolua_tousertype(L, index, nullptr)))
          array->addObject(object);
        break;
      }
      default: break;
    }
  }
  return true;
}

void array_to_luaval(lua_State* L, __Array* inValue) {
  if (!L) return;
  if (!inValue) {
    lua_pushnil(L);
    return;
  }
  lua_newtable(L);
  lua_Integer index = 1;
  for (ssize_t i = 0; i < inValue->count(); ++i) {
    Ref* object = inValue->getObjectAtIndex(i);
    if (!object) break;
    if (pushBoxed(L, object)) lua_rawseti(L, -2, index++);
  }
}

void dictionary_to_luaval(lua_State* L, __Dictionary* dict) {
  if (!L) return;
  if (!dict) {
    lua_pushnil(L);
    return;
  }
  lua_newtable(L);
  __Array* keys = dict->allKeys();
  if (!keys) return;
  for (ssize_t i = 0; i < keys->count(); ++i) {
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
    lua_pushlstring(L, name.data(), name.size());
    if (pushBoxed(L, object))
      lua_rawset(L, -3);
    else
      lua_pop(L, 1);
  }
}
