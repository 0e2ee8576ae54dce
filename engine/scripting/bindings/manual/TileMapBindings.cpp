#include "scripting/bindings/manual/TileMapBindings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "effects/tilemaps/FastTMXLayer.h"
#include "effects/tilemaps/TMXLayer.h"
#include "effects/tilemaps/TMXTiledMap.h"
#include "foundation/base/NumberConversions.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";

int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, kCountMessage2, scriptName, argc, expected);
}

// @script cc.TMXLayer:getTileGIDAt ccexp.TMXLayer:getTileGIDAt
//   obj:getTileGIDAt(position: {x, y}) -> gid, flags
//   obj:getTileGIDAt(position: {x, y}, flags: integer) -> gid, flags
//   The tile's global id (0: none) at the tile coordinate and its flip flags as a signed 32-bit number.
// layer:getTileGIDAt(position [, flags]) -> gid, flags. The flags come back
// as a signed 32-bit number (the horizontal flag makes them negative). A
// position or flags value that does not convert gives nothing. The position
// may be a table whose metamethods run script code: the receiver is checked
// alive again after the conversions, right before the engine call.
template <class Layer>
int getTileGIDAt(lua_State* L, const char* luaType, const char* function, const char* scriptName) {
    Layer* layer = receiver<Layer>(L, luaType, function);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2) return wrongCount(L, scriptName, argc, 1);
    Vec2 position;
    int flagsIn = 0;
    if (!luaval_to_vec2(L, 2, &position, scriptName)) return 0;
    if (argc == 2 && !luaval_to_int32(L, 3, &flagsIn, scriptName)) return 0;
    checkAlive(L, 1, layer, function);
    uint32_t flags = static_cast<uint32_t>(flagsIn);
    const auto gid =
        static_cast<uint32_t>(argc == 2 ? layer->getTileGIDAt(position, &flags) : layer->getTileGIDAt(position));
    if (argc == 1) flags = 0;
    lua_pushinteger(L, static_cast<lua_Integer>(gid));                          // ... gid
    lua_pushinteger(L, static_cast<lua_Integer>(static_cast<int32_t>(flags)));  // ... gid flags
    return 2;
}

int classicGetTileGIDAt(lua_State* L) {
    return getTileGIDAt<TMXLayer>(L, "cc.TMXLayer", "lua_stage2d_TMXLayer_getTileGIDAt", "cc.TMXLayer:getTileGIDAt");
}

int fastGetTileGIDAt(lua_State* L) {
    return getTileGIDAt<experimental::TMXLayer>(L, "ccexp.TMXLayer", "lua_stage2d_experimental_TMXLayer_getTileGIDAt",
                                                "ccexp.TMXLayer:getTileGIDAt");
}

// @script cc.TMXLayer:setTiles
//   obj:setTiles(gids: {integer, ...})
//   Every cell of the layer, row by row from the top; a table shorter than the layer changes nothing.
// layer:setTiles({gid, ...}): the table becomes the layer's cells, row by
// row. A table shorter than the layer is refused (nothing changes, nothing
// is returned): the layer would read past its end. The entries are read raw,
// so no script code runs between the receiver check and the engine call.
int setTiles(lua_State* L) {
    constexpr const char* kScriptName = "cc.TMXLayer:setTiles";
    constexpr const char* kFunction = "lua_stage2d_TMXLayer_setTiles";
    auto* layer = receiver<TMXLayer>(L, "cc.TMXLayer", kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kScriptName, argc, 1);
    if (!lua_istable(L, 2)) return 0;
    const auto length = static_cast<size_t>(lua_rawlen(L, 2));
    if (length == 0) return luaL_error(L, "Table's len equal 0");
    const Size size = layer->getLayerSize();
    const double cells = static_cast<double>(size.width) * size.height;
    if (!(cells <= static_cast<double>(length))) return 0;
    auto* tiles = static_cast<uint32_t*>(std::malloc(length * sizeof(uint32_t)));
    if (tiles == nullptr) return luaL_error(L, "Allocate uint32_t array in the lua_stage2d_TMXLayer_setTiles failed!");
    for (size_t i = 0; i < length; ++i) {
        lua_rawgeti(L, 2, static_cast<lua_Integer>(i + 1));  // ... t[i + 1]
        const lua_Number number = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
        tiles[i] = std::isfinite(number) && number >= 0 && number < 4294967296.0
                       ? static_cast<uint32_t>(truncateToUInt64(number))
                       : 0;
        lua_pop(L, 1);  // ...
    }
    layer->setTiles(tiles, length);
    lua_settop(L, 1);  // self
    return 1;
}

// @script cc.TMXTiledMap:getPropertiesForGID
//   obj:getPropertiesForGID(gid: integer) -> table or nil
//   The tile's properties from the map file.
// map:getPropertiesForGID(gid): the tile's properties, nil when it has none;
// nothing when the GID does not convert.
int getPropertiesForGID(lua_State* L) {
    constexpr const char* kScriptName = "cc.TMXTiledMap:getPropertiesForGID";
    constexpr const char* kFunction = "lua_stage2d_TMXTiledMap_getPropertiesForGID";
    auto* map = receiver<TMXTiledMap>(L, "cc.TMXTiledMap", kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kScriptName, argc, 1);
    int gid = 0;
    if (!luaval_to_int32(L, 2, &gid, kScriptName)) return 0;
    checkAlive(L, 1, map, kFunction);
    Value* properties = nullptr;
    if (!map->getPropertiesForGID(gid, &properties) || properties == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ccvalue_to_luaval(L, *properties);
    return 1;
}

}  // namespace

void storeTileMapFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.TMXLayer", {{"getTileGIDAt", classicGetTileGIDAt}, {"setTiles", setTiles}});
    storeClassFunctions(L, "cc.TMXTiledMap", {{"getPropertiesForGID", getPropertiesForGID}});
}

void storeFastTileMapFunctions(lua_State* L) {
    storeClassFunctions(L, "ccexp.TMXLayer", {{"getTileGIDAt", fastGetTileGIDAt}});
}

}  // namespace stage2d::bindings
