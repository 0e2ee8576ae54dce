#pragma once

#include <cstdint>
#include <string>

#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// A cell of a tile layer: the low 29 bits are the tile's global id (0 for
// an empty cell), the top three bits flip the tile.
constexpr uint32_t kTMXTileHorizontalFlag = 0x80000000u;
constexpr uint32_t kTMXTileVerticalFlag = 0x40000000u;
constexpr uint32_t kTMXTileDiagonalFlag = 0x20000000u;
constexpr uint32_t kTMXFlippedAll = 0xE0000000u;
constexpr uint32_t kTMXFlippedMask = 0x1FFFFFFFu;

// Map orientations, as the map description and the layers store them.
enum TMXOrientation {
    TMXOrientationOrtho = 0,
    TMXOrientationHex = 1,
    TMXOrientationIso = 2,
    TMXOrientationStaggered = 3
};
enum TMXStaggerAxis { TMXStaggerAxis_X = 0, TMXStaggerAxis_Y = 1 };
enum TMXStaggerIndex { TMXStaggerIndex_Odd = 0, TMXStaggerIndex_Even = 1 };

// One tile layer as read from a map: its cells, row 0 (the top row) first.
// After a parse the cell array always holds width x height cells; records
// that scripts build by hand may hold none (null).
class TMXLayerInfo : public Ref {
public:
    TMXLayerInfo() = default;
    // Frees the cells while the record still owns them.
    ~TMXLayerInfo() override;

    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    ValueMap _properties;
    std::string _name;
    Size _layerSize;
    // malloc'ed; freed by whoever owns it (see _ownTiles).
    uint32_t* _tiles = nullptr;
    bool _visible = false;
    unsigned char _opacity = 0;
    // Cleared by a layer node that takes the cells over.
    bool _ownTiles = true;
    // In cells, as the document gives it.
    Vec2 _offset;
};

// One tile set: a picture cut into equal tiles, owning the global ids from
// its first GID upward.
class TMXTilesetInfo : public Ref {
public:
    TMXTilesetInfo() = default;

    // The tile's rectangle in image pixels, y downward; the flip flags of
    // `gid` do not matter. With no whole column in the image (or an image size
    // not known yet) every tile is the one at (margin, margin).
    Rect getRectForGID(uint32_t gid) const;

    std::string _name;
    int _firstGid = 0;
    Size _tileSize;
    int _spacing = 0;
    int _margin = 0;
    Vec2 _tileOffset;
    // The path the layer loads the picture from.
    std::string _sourceImage;
    // Set by the layer from the loaded texture, in pixels.
    Size _imageSize;
    // The "source" attribute as written.
    std::string _originSourceImage;
};

}  // namespace stage2d
