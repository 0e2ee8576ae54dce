#include "scripting/bindings/BindingSupport.h"

namespace stage2d::bindings {

int finish(lua_State* L, int status, const char* functionName, const char* countFormat,
           const char* scriptName, int argc, int expected) {
  switch (status) {
    case kPushed: return 1;
    case kInvalidArguments:
      return luaL_error(L, "invalid arguments in function '%s'", functionName);
    case kOutOfMemory: return luaL_error(L, "not enough memory in function '%s'", functionName);
    default:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      // The format is one of the generator's fixed wrong-count texts.
      return luaL_error(L, countFormat, scriptName, argc, expected);
#pragma GCC diagnostic pop
  }
}

void* checkedReceiver(lua_State* L, const char* luaType, const char* functionName) {
  tolua_Error err{};
  if (lua_gettop(L) < 1 || lua_isnil(L, 1) || !tolua_isusertype(L, 1, luaType, 0, &err)) {
    err.index = 1;
    err.array = 0;
    err.type = luaType;
    lua_pushfstring(L, "#ferror in function '%s'.", functionName);
    tolua_error(L, lua_tostring(L, -1), &err);
    return nullptr;
  }
  void* object = tolua_tousertype(L, 1, nullptr);
  if (!object) luaL_error(L, "invalid 'self' in function '%s': the object no longer exists", functionName);
  return object;
}

}  // namespace stage2d::bindings
