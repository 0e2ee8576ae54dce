#pragma once
// The sprite, batch and texture functions the generated forms cannot give:
// cc.Sprite's create over its four engine forms (none, a file, a polygon mesh,
// a file and a rectangle), the two functions that take a "cc.PolygonInfo",
// the batch node's descendant list as an array, and a texture's filtering and
// wrapping from four numbers.

struct lua_State;

namespace stage2d::bindings {

// On "cc.Sprite", "cc.SpriteBatchNode" and "cc.Texture2D"; a class that is
// not registered is skipped.
void storeSpriteExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
