#pragma once
// The layer functions the generated forms cannot give: a multiplex made from
// its layers given as arguments.

struct lua_State;

namespace stage2d::bindings {

// On "cc.LayerMultiplex"; skipped when the class is not registered.
void storeLayerExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
