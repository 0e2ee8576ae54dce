#pragma once
// The label function the generated forms cannot give: createWithTTF, whose two
// forms (text, font file, size, ... and configuration table, text, ...) are
// told apart by the shape of their arguments.

struct lua_State;

namespace stage2d::bindings {

// On "cc.Label"; skipped when the class is not registered.
void storeLabelFunctions(lua_State* L);

}  // namespace stage2d::bindings
