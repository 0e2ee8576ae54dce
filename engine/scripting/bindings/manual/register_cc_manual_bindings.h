#pragma once
// The hand-written functions of module "cc" that the generated classes cannot
// express. They join (or replace functions of) classes that
// register_cc_module made, so they are registered after it. Returns 0; does
// nothing for a null state.

struct lua_State;

int register_cc_manual_bindings(lua_State* L);
