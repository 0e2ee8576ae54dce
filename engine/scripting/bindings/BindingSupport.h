#pragma once
// What every generated bound function needs: the conversions, the receiver
// check, and the one place where a call ends (result or Lua error).

#include <string>

#include <lua.hpp>

#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/conversions/LuaValueConversions.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d::bindings {

// How a bound function's forms ended.
enum Status : int {
  kPushed = 1,       // the result is on the stack
  kWrongCount,       // no form took this many arguments (or, overloaded, none converted)
  kInvalidArguments, // the form of this count failed a conversion
  kOutOfMemory,
};

// Returns 1 when the result was pushed; otherwise raises the Lua error of the
// status. Call it only once the function's C++ locals are gone: the error
// long-jumps out.
int finish(lua_State* L, int status, const char* functionName, const char* countFormat,
           const char* scriptName, int argc, int expected);

// The native object of argument 1 when it is a live object of `luaType` (or of
// a type derived from it); otherwise raises a Lua error instead of letting the
// engine run on nil, a foreign object or a destroyed one.
void* checkedReceiver(lua_State* L, const char* luaType, const char* functionName);

template <class T>
T* receiver(lua_State* L, const char* luaType, const char* functionName) {
  return proxyPointerAs<T>(checkedReceiver(L, luaType, functionName));
}

// Strings reach scripts with their exact length, zero bytes included.
inline void pushString(lua_State* L, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
}

}  // namespace stage2d::bindings
