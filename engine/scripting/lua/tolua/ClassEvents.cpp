// The metamethods installed in every type metatable: method and property look-up
// along the metatable chain, peer fields, operators, class calls and collection.

#include "scripting/lua/tolua/tolua.h"

using namespace tolua_detail;

namespace {

bool hasPeer(lua_State* L, int proxy) {
  lua_getuservalue(L, proxy);
  bool peer = lua_istable(L, -1) && !lua_rawequal(L, -1, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  return peer;
}

// Pushes the proxy's peer table, creating and attaching one when it has none.
void pushPeerCreating(lua_State* L, int proxy) {
  lua_getuservalue(L, proxy);
  if (!lua_istable(L, -1) || lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setuservalue(L, proxy);
  }
}

bool isNumericKey(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

// Read of key 2 on the proxy at 1.
int indexProxy(lua_State* L) {
  if (hasPeer(L, 1)) {
    lua_getuservalue(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    if (!lua_isnil(L, -1)) return 1;
  }
  lua_settop(L, 2);
  lua_pushvalue(L, 1);  // slot 3: the value whose metatable comes next
  for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
    lua_replace(L, 3);  // slot 3: the current metatable
    if (isNumericKey(L, 2)) {
      lua_pushstring(L, ".geti");
      lua_rawget(L, 3);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
      }
    } else {
      lua_pushvalue(L, 2);
      lua_rawget(L, 3);
      if (!lua_isnil(L, -1)) return 1;
      lua_pop(L, 1);
      lua_pushstring(L, ".get");
      lua_rawget(L, 3);
      if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1)) {
          lua_pushvalue(L, 1);
          lua_pushvalue(L, 2);
          lua_call(L, 2, 1);
          return 1;
        }
        if (lua_istable(L, -1)) {
          // An array field: a table bound to this object, kept in its peer.
          void* value = *static_cast<void**>(lua_touserdata(L, 1));
          lua_newtable(L);
          lua_pushstring(L, ".self");
          lua_pushlightuserdata(L, value);
          lua_rawset(L, -3);
          lua_insert(L, -2);
          lua_setmetatable(L, -2);
          pushPeerCreating(L, 1);
          lua_pushvalue(L, 2);
          lua_pushvalue(L, -3);
          lua_rawset(L, -3);
          lua_pop(L, 1);
          return 1;
        }
      }
    }
    lua_settop(L, 3);
  }
  lua_pushnil(L);
  return 1;
}

// Read of key 2 on the class table (or metatable) at 1.
int indexTable(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
    lua_replace(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, 3);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushstring(L, ".get");
    lua_rawget(L, 3);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_iscfunction(L, -1)) {
        lua_call(L, 0, 1);
        return 1;
      }
      if (lua_istable(L, -1)) return 1;
    }
    lua_settop(L, 3);
  }
  lua_pushnil(L);
  return 1;
}

int classIndexEvent(lua_State* L) {
  switch (lua_type(L, 1)) {
    case LUA_TUSERDATA: return indexProxy(L);
    case LUA_TTABLE: return indexTable(L);
    default: lua_pushnil(L); return 1;
  }
}

void newindexProxy(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 1);  // slot 4
  for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 4) && lua_istable(L, -1); ++step) {
    lua_replace(L, 4);
    if (isNumericKey(L, 2)) {
      lua_pushstring(L, ".seti");
      lua_rawget(L, 4);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return;
      }
      break;
    }
    lua_pushstring(L, ".set");
    lua_rawget(L, 4);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return;
      }
    }
    lua_settop(L, 4);
  }
  lua_settop(L, 3);
  // No setter: the field belongs to this object's peer.
  pushPeerCreating(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_settable(L, -3);
}

// Keeps the first value that a script assignment on a class replaces, so the
// native function stays reachable through getcfunction.
void backUpReplaced(lua_State* L) {
  lua_pushvalue(L, 1);  // slot 4
  for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 4) && lua_istable(L, -1); ++step) {
    lua_replace(L, 4);
    lua_pushstring(L, ".backup");
    lua_rawget(L, 4);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) return;
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, 4);
    if (!lua_isnil(L, -1)) {
      lua_pushstring(L, ".backup");
      lua_rawget(L, 4);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, ".backup");
        lua_pushvalue(L, -2);
        lua_rawset(L, 4);
      }
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -3);
      lua_rawset(L, -3);
      return;
    }
    lua_pop(L, 1);
  }
}

void newindexTable(lua_State* L) {
  lua_settop(L, 3);
  if (!lua_getmetatable(L, 1)) return;
  lua_pushstring(L, ".set");
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return;
    }
  }
  lua_settop(L, 3);
  backUpReplaced(L);
  lua_settop(L, 3);
  lua_getmetatable(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
}

int classNewindexEvent(lua_State* L) {
  switch (lua_type(L, 1)) {
    case LUA_TUSERDATA: newindexProxy(L); break;
    case LUA_TTABLE: newindexTable(L); break;
    default: break;
  }
  return 0;
}

// Finds the operator function `op` along the metatable chain of argument 1.
bool pushOperator(lua_State* L, const char* op) {
  lua_settop(L, 2);
  if (lua_type(L, 1) != LUA_TUSERDATA) return false;
  lua_pushvalue(L, 1);  // slot 3
  for (int step = 0; step < kMaxMetatableWalk && lua_getmetatable(L, 3); ++step) {
    lua_replace(L, 3);
    lua_pushstring(L, op);
    lua_rawget(L, 3);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
  }
  return false;
}

template <const char* Op>
int operatorEvent(lua_State* L) {
  if (pushOperator(L, Op)) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  tolua_error(L, "Attempt to perform operation on an invalid operand", nullptr);
  return 0;
}

constexpr char kAdd[] = ".add";
constexpr char kSub[] = ".sub";
constexpr char kMul[] = ".mul";
constexpr char kDiv[] = ".div";
constexpr char kLt[] = ".lt";
constexpr char kLe[] = ".le";

int classEqEvent(lua_State* L) {
  if (pushOperator(L, ".eq")) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  return 1;
}

int classCallEvent(lua_State* L) {
  if (lua_istable(L, 1) && lua_getmetatable(L, 1)) {
    lua_replace(L, 1);
    lua_pushstring(L, ".call");
    lua_rawget(L, 1);
    if (lua_isfunction(L, -1)) {
      lua_insert(L, 1);
      lua_call(L, lua_gettop(L) - 1, 1);
      return 1;
    }
  }
  tolua_error(L, "Attempt to call a non-callable object.", nullptr);
  return 0;
}

}  // namespace

int tolua_detail::constArrayError(lua_State* L) {
  tolua_error(L, "value of const array cannot be changed", nullptr);
  return 0;
}

void tolua_detail::pushClassEvents(lua_State* L) {
  static const luaL_Reg events[] = {
      {"__index", classIndexEvent},         {"__newindex", classNewindexEvent},
      {"__add", operatorEvent<kAdd>},       {"__sub", operatorEvent<kSub>},
      {"__mul", operatorEvent<kMul>},       {"__div", operatorEvent<kDiv>},
      {"__lt", operatorEvent<kLt>},         {"__le", operatorEvent<kLe>},
      {"__eq", classEqEvent},               {"__call", classCallEvent},
  };
  for (const auto& event : events) {
    lua_pushstring(L, event.name);
    lua_pushcfunction(L, event.func);
    lua_rawset(L, -3);
  }
  lua_pushstring(L, "__gc");
  lua_pushstring(L, "tolua_gc_event");
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_rawset(L, -3);
}

// __gc of every proxy: destroys the native object only when the Lua side owns it
// and the proxy is still of the type (or a kind of the type) recorded then.
int tolua_detail::classGcEvent(lua_State* L) {
  void* block = lua_touserdata(L, 1);
  if (lua_type(L, 1) != LUA_TUSERDATA || !block) return 0;
  void* value = *static_cast<void**>(block);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));  // 2: tolua_gc
  lua_pushlightuserdata(L, value);
  lua_rawget(L, 2);  // 3: metatable recorded at ownership
  if (!lua_istable(L, 3) || !lua_getmetatable(L, 1)) return 0;  // 4: current metatable
  if (!tolua_fast_isa(L, 4, 3, lua_upvalueindex(2))) return 0;
  lua_pushstring(L, ".collector");
  lua_rawget(L, 4);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua_pushcfunction(L, tolua_default_collect);
  }
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  lua_pushlightuserdata(L, value);
  lua_pushnil(L);
  lua_rawset(L, 2);
  return 0;
}

int tolua_detail::moduleIndexEvent(lua_State* L) {
  lua_pushstring(L, ".get");
  lua_rawget(L, 1);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1)) {
      lua_call(L, 0, 1);
      return 1;
    }
    if (lua_istable(L, -1)) return 1;
  }
  // Defer to the module's earlier metatable, if it had one.
  if (lua_getmetatable(L, 1) && lua_getmetatable(L, -1)) {
    lua_pushstring(L, "__index");
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_call(L, 2, 1);
      return 1;
    }
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_gettable(L, -2);
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int tolua_detail::moduleNewindexEvent(lua_State* L) {
  lua_settop(L, 3);
  lua_pushstring(L, ".set");
  lua_rawget(L, 1);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return 0;
    }
  }
  lua_settop(L, 3);
  if (lua_getmetatable(L, 1) && lua_getmetatable(L, -1)) {
    lua_pushstring(L, "__newindex");
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_call(L, 3, 0);
    }
  }
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}
