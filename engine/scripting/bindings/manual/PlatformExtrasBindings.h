#pragma once
// Application and view queries whose results the generated forms cannot
// give: the two 64-bit device questions and the view's current touches.

struct lua_State;

namespace stage2d::bindings {

// On "cc.Application": "isIOS64bit", "is64BitIOSDevice"; on "cc.GLView":
// "getAllTouches". Classes that are not registered are skipped.
void storePlatformExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
