#pragma once
// The debug console's script commands: "wait", "send" and "addCommand" on
// "cc.Console", whose arguments (a socket, a command record with a script
// handler) the generated forms cannot convert.

struct lua_State;

namespace stage2d::bindings {

// Stored on "cc.Console"; skipped when the class is not registered.
void storeConsoleFunctions(lua_State* L);

}  // namespace stage2d::bindings
