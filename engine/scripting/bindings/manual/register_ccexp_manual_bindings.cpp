/*
 * Adds the tile map functions to a Lua state through one call.
 */
#include "scripting/bindings/manual/register_ccexp_manual_bindings.h"

#include "scripting/bindings/manual/TileMapBindings.h"

int register_ccexp_manual_bindings(lua_State* L) {
    if (!L) return 0;
    stage2d::bindings::storeFastTileMapFunctions(L);
    return 0;
}
