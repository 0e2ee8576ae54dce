#pragma once
// The polygon functions the generated forms cannot give: tracing a mesh from
// an image into a script-owned "cc.PolygonInfo" (AutoPolygon.generatePolygon),
// and the mesh's rect and filename as fields.

struct lua_State;

namespace stage2d::bindings {

// On "cc.AutoPolygon" and "cc.PolygonInfo"; a class that is not registered is
// skipped.
void storePolygonExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
