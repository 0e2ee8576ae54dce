#pragma once
// The hand-written functions of module "ccexp": they join classes that
// register_ccexp_module made, so they are registered after it. Returns 0;
// does nothing for a null state.

struct lua_State;

int register_ccexp_manual_bindings(lua_State* L);
