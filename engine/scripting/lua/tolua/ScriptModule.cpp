// The global table "tolua" that scripts use to inspect and manage proxies.

#include "scripting/lua/tolua/tolua.h"

using namespace tolua_detail;

namespace {

bool isProxy(lua_State* L, int index) { return lua_type(L, index) == LUA_TUSERDATA; }

void* proxyPointer(lua_State* L, int index) {
  void* block = lua_touserdata(L, index);
  return block ? *static_cast<void**>(block) : nullptr;
}

int type(lua_State* L) {
  tolua_typename(L, lua_gettop(L));
  return 1;
}

int takeOwnership(lua_State* L) {
  bool registered = false;
  if (isProxy(L, 1) && lua_getmetatable(L, 1)) {
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    registered = tolua_register_gc(L, 1);
  }
  lua_pushboolean(L, registered);
  return 1;
}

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
  }
  lua_pushboolean(L, released);
  return 1;
}

int cast(lua_State* L) {
  void* value = tolua_touserdata(L, 1, nullptr);
  const char* typeName = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  if (value && typeName)
    tolua_pushusertype(L, value, typeName);
  else
    lua_pushnil(L);
  return 1;
}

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

int inherit(lua_State* L) {
  int last = lua_gettop(L);
  if (last >= 2 && lua_istable(L, last - 1)) {
    lua_pushstring(L, ".c_instance");
    lua_pushvalue(L, last);
    lua_rawset(L, last - 1);
  }
  return 0;
}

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

int getPeer(lua_State* L) {
  int last = lua_gettop(L);
  if (last > 0 && isProxy(L, last)) {
    lua_getuservalue(L, last);
    if (lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX)) return 1;
  }
  lua_pushnil(L);
  return 1;
}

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
  for (;;) {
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
}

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

}  // namespace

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
