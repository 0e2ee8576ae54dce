#pragma once
// The node functions the generated forms cannot give: the node-event script
// handler, the script per-frame update, the setters that take two numbers or
// one table, the enumeration that calls a script function, and the additional
// transform and rotation quaternion from tables.

struct lua_State;

namespace stage2d::bindings {

// On "cc.Node"; skipped when the class is not registered.
void storeNodeExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
