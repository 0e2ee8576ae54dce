#pragma once

struct lua_State;

namespace stage2d {

// Lua here is 5.3 built without its 5.1 compatibility options, while the game's
// scripts were written against them. This puts the missing pieces back into a
// state whose standard libraries are open: `package.loaders` (the same table as
// `package.searchers`), `unpack`, `loadstring`, `table.maxn`, `math.log10`,
// `module` and `package.seeall`. Entries that already exist are left alone.
void installLuaCompat(lua_State* L);

}  // namespace stage2d
