#include "effects/tilemaps/TileFlips.h"

#include "effects/tilemaps/TMXRecords.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

TileFlips TileFlips::of(uint32_t gid) {
    TileFlips flips;
    if ((gid & kTMXTileDiagonalFlag) == 0) {
        flips.flippedX = (gid & kTMXTileHorizontalFlag) != 0;
        flips.flippedY = (gid & kTMXTileVerticalFlag) != 0;
        return flips;
    }
    // A diagonal flip is a turn and at most one flip: the four combinations
    // of the other two flags choose which.
    flips.turned = true;
    switch (gid & (kTMXTileHorizontalFlag | kTMXTileVerticalFlag)) {
        case kTMXTileHorizontalFlag:
            flips.rotation = 90.0f;
            break;
        case kTMXTileVerticalFlag:
            flips.rotation = 270.0f;
            break;
        case kTMXTileHorizontalFlag | kTMXTileVerticalFlag:
            flips.rotation = 90.0f;
            flips.flippedX = true;
            break;
        default:
            flips.rotation = 270.0f;
            flips.flippedX = true;
            break;
    }
    return flips;
}

TileCorner TileFlips::pictureCornerAt(TileCorner cellCorner) const {
    // In unit steps: the cell corner's column and row (right and up).
    const bool cellRight = cellCorner == TileCorner::BottomRight || cellCorner == TileCorner::TopRight;
    const bool cellTop = cellCorner == TileCorner::TopLeft || cellCorner == TileCorner::TopRight;
    // Undo the turn about the middle: the corner of the flipped tile that
    // the turn brought there. A clockwise quarter takes (x, y) to (y, 1 - x).
    bool right = cellRight;
    bool top = cellTop;
    if (rotation == 90.0f) {
        right = !cellTop;
        top = cellRight;
    } else if (rotation == 270.0f) {
        right = cellTop;
        top = !cellRight;
    }
    // Then undo the flips, as the sprite shows them.
    if (flippedX) right = !right;
    if (flippedY) top = !top;
    if (top) return right ? TileCorner::TopRight : TileCorner::TopLeft;
    return right ? TileCorner::BottomRight : TileCorner::BottomLeft;
}

void orientTileSprite(Sprite* sprite, const Vec2& cellCorner, uint32_t gid) {
    if (sprite == nullptr) return;
    const TileFlips flips = TileFlips::of(gid);
    sprite->setFlippedX(flips.flippedX);
    sprite->setFlippedY(flips.flippedY);
    sprite->setRotation(flips.rotation);
    if (flips.turned) {
        // Turned about the tile's middle, which then sits where the turned
        // tile's middle belongs: its width and height have swapped.
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        const Size& size = sprite->getContentSize();
        sprite->setPosition(cellCorner.x + size.height / 2, cellCorner.y + size.width / 2);
    } else {
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(cellCorner);
    }
}

}  // namespace stage2d
