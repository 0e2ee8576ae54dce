#pragma once
// The value classes older scripts name by their former names: "CCPoint",
// "CCRect" and "CCSize" build plain geometry tables; "CCArray" and "CCString"
// wrap the deprecated containers __Array and __String. Registered after the
// platform bridge and before the deprecated hand-written functions. Returns 0;
// does nothing for a null state.

struct lua_State;

int register_deprecated_classes(lua_State* L);
