#pragma once

struct lua_State;
struct luaL_Reg;

namespace stage2d {

// Opens a native module that lives in a global table, the one way the engine's
// and the game's native modules are opened: the table in global `name` (made
// when missing; a table already there is extended), `functions` set in it (a
// list ending in {nullptr, nullptr}, as luaL_setfuncs takes) and the same table
// in package.loaded[name], so that require(name) gives it back.
//
// Leaves the table on top of the stack: an opener ends with `return 1`. Like
// any Lua call it may raise (out of memory) by long-jumping: no C++ object with
// a destructor may be live in the caller.
void openGlobalModule(lua_State* L, const char* name, const luaL_Reg* functions);

}  // namespace stage2d
