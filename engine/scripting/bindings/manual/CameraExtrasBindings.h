#pragma once
// The camera functions with out-parameters or several forms: a window point
// taken back into the world through a camera (with the window size, or with a
// viewport of the caller's), and an orbit camera's spherical position.

struct lua_State;

namespace stage2d::bindings {

// On "cc.OrbitCamera"; skipped when the class is not registered.
void storeOrbitCameraFunctions(lua_State* L);
// On "cc.Camera"; skipped when the class is not registered.
void storeCameraFunctions(lua_State* L);

}  // namespace stage2d::bindings
