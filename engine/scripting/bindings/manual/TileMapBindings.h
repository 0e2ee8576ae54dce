#pragma once
// The tile-map functions the generated forms cannot give: a tile's GID with
// its flip flags as two results (cc.TMXLayer and ccexp.TMXLayer), replacing a
// classic layer's cells from an array table, and a map's tile properties.

struct lua_State;

namespace stage2d::bindings {

// On "cc.TMXLayer" and "cc.TMXTiledMap"; a class that is not registered is skipped.
void storeTileMapFunctions(lua_State* L);
// On "ccexp.TMXLayer".
void storeFastTileMapFunctions(lua_State* L);

}  // namespace stage2d::bindings
