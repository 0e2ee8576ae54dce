#pragma once
// Argument tests of the hand-written GL functions: every argument is tested
// before anything is converted or called, and a failed test raises the
// runtime's argument error "#ferror in function 'NAME'." (which adds the
// argument's position and types).

#include <lua.hpp>

namespace stage2d::bindings {

// Tests the arguments from position `first` on, one letter each: 'n' a
// number, 's' a string (a number or nil passes), 't' a table, 'b' a boolean
// (nil passes), 'N' a number or nothing, 'T' a table or nothing; the position
// after the last must be empty. Raises on the first failure.
void checkArguments(lua_State* L, int first, const char* kinds, const char* functionName);

// Raises the argument error for the value at `index`, which should have been
// `expected`.
int argumentError(lua_State* L, int index, const char* expected, const char* functionName);

}  // namespace stage2d::bindings
