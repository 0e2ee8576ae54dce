#pragma once
// Hand-written functions of "sp.SkeletonAnimation": create (a node that drops
// its script handlers when destroyed), the event handlers, setBlendFunc with
// two numbers, addAnimation and setAnimation. Runs after the generated
// register_spine_module.

struct lua_State;

int register_spine_manual_bindings(lua_State* L);
