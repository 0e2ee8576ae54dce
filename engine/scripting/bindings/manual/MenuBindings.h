#pragma once
// The menu functions the generated forms cannot give: the items' tap handler,
// items and menus made from argument lists, and the grid alignments with their
// counts as arguments.

struct lua_State;

namespace stage2d::bindings {

// On the menu classes; skipped for a class that is not registered.
void storeMenuFunctions(lua_State* L);

}  // namespace stage2d::bindings
