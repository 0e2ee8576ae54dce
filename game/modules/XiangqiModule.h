#pragma once

struct lua_State;

namespace stage2d {

// The script class `Xiangqi`: the registry metatable "XiangqiMetatable" with the
// position methods getLight, getPieces, isLegalMove, makeMove and getOneMove, and
// the global table `Xiangqi` (also package.loaded["Xiangqi"]) with new and
// loadBook. Leaves the table on the stack.
int luaopen_Xiangqi(lua_State* L);

// exeOneMove(handle, level): the search of getOneMove for the position whose
// handle getLight gave out, for luaproc worker states (registered there as a
// global). An unknown handle, or one of a position already collected, gives 0.
int xiangqiExeOneMove(lua_State* L);

}  // namespace stage2d
