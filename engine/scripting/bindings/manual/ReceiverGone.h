#pragma once
// The check a hand-written function makes once its arguments are converted,
// right before it calls the engine: a conversion that ran script code (a
// table's metamethod) may have destroyed the receiver read from argument 1,
// and a destroyed object's proxy refers to nothing.

#include <lua.hpp>

namespace stage2d::bindings {

// True when `converted`, the receiver read before the conversions, is gone.
inline bool receiverGone(lua_State* L, const void* converted) {
    if (!converted || lua_type(L, 1) != LUA_TUSERDATA) return false;
    return *static_cast<void* const*>(lua_touserdata(L, 1)) == nullptr;
}

// Raises the "no longer exists" error for the receiver. Does not return; call
// it where no C++ local with a destructor is alive.
inline int raiseReceiverGone(lua_State* L, const char* functionName) {
    return luaL_error(L, "invalid 'self' in function '%s': the object no longer exists", functionName);
}

}  // namespace stage2d::bindings
