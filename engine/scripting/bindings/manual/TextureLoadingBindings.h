#pragma once
// A texture loaded in the background for a script: the texture cache decodes
// the picture on its loader thread and the script function is called once, on
// the main thread, with the texture (or nil when the picture did not load).

struct lua_State;

namespace stage2d::bindings {

// On "cc.TextureCache"; skipped when the class is not registered.
void storeTextureCacheFunctions(lua_State* L);

}  // namespace stage2d::bindings
