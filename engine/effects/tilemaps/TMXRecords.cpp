#include "effects/tilemaps/TMXRecords.h"

#include <cstdlib>

#include "foundation/base/NumberConversions.h"

namespace stage2d {

TMXLayerInfo::~TMXLayerInfo() {
    if (_ownTiles && _tiles != nullptr) {
        std::free(_tiles);
        _tiles = nullptr;
    }
}

Rect TMXTilesetInfo::getRectForGID(uint32_t gid) const {
    Rect rect;
    rect.size = _tileSize;
    const uint32_t index = (gid & kTMXFlippedMask) - static_cast<uint32_t>(_firstGid);
    const float columnsFloat = (_imageSize.width - _margin + _spacing) / (_tileSize.width + _spacing);
    // A picture narrower than one tile (or not loaded yet) has no column: no
    // division by it, every tile is the first.
    const int columns = (columnsFloat >= 1.0f && columnsFloat < 2147483648.0f) ? truncateToInt32(columnsFloat) : 0;
    if (columns <= 0) {
        rect.origin.x = static_cast<float>(_margin);
        rect.origin.y = static_cast<float>(_margin);
        return rect;
    }
    const auto unsignedColumns = static_cast<uint32_t>(columns);
    rect.origin.x = static_cast<float>(index % unsignedColumns) * (_tileSize.width + _spacing) + _margin;
    rect.origin.y = static_cast<float>(index / unsignedColumns) * (_tileSize.height + _spacing) + _margin;
    return rect;
}

}  // namespace stage2d
