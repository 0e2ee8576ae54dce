#pragma once
// The deprecated hand-written functions: the "cast" of the "tolua" table that
// also accepts bare class names ("Sprite" for "cc.Sprite"). Registered after
// the deprecated classes. Returns 0; does nothing for a null state.

struct lua_State;

int register_deprecated_manual_bindings(lua_State* L);
