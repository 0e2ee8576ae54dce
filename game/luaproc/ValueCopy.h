#pragma once

struct lua_State;

namespace stage2d::luaproc {

// Copying values between independent script states. Only values that mean the
// same in both states cross: nil, booleans, numbers and strings (and, for
// upvalues, the global table, which becomes the other state's own).

// Copies the values after the channel name from `from` onto `to`. On success
// `to` gets the values; on failure `to` is cut back and gets nil and a message,
// and `from` gets nil and its own message. Returns the number of values `to` got.
int moveValues(lua_State* from, lua_State* to, bool* moved);

// Gives the function at index 1 of `to` (loaded from the dump of the function at
// index 1 of `from`) the upvalues of the original. False, with nil and a message
// pushed onto `from`, when one cannot be copied.
bool copyUpvalues(lua_State* from, lua_State* to);

}  // namespace stage2d::luaproc
