#pragma once
// How both tile layers show a cell's flip flags (the top three bits of its
// value, TMXRecords.h) on the sprite that stands for the cell.

#include <cstdint>

#include "foundation/math/Vec2.h"

namespace stage2d {

class Sprite;

// A corner of a tile's rectangle, on screen (y up) or in its picture.
enum class TileCorner : uint8_t { BottomLeft, BottomRight, TopLeft, TopRight };

// What the flags of `gid` make of a tile: flipped along either axis, or, with
// the diagonal flag, turned a quarter (clockwise degrees) and perhaps flipped
// horizontally as well. The turn is about the tile's middle.
struct TileFlips {
    float rotation = 0.0f;
    bool flippedX = false;
    bool flippedY = false;
    // The diagonal flag: the tile is turned, so its width and height swap.
    bool turned = false;

    static TileFlips of(uint32_t gid);

    // Which corner of the tile's picture shows at `cellCorner` of the cell
    // the tile fills: what a layer drawing its cells as quads needs.
    TileCorner pictureCornerAt(TileCorner cellCorner) const;
};

// Places `sprite` (anchor, position, turn and flips) to show the tile of
// `gid` in the cell whose lower-left corner is `cellCorner`, whatever the
// sprite showed before. The sprite's content size is the tile's.
void orientTileSprite(Sprite* sprite, const Vec2& cellCorner, uint32_t gid);

}  // namespace stage2d
