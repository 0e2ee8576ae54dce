/*
 * Gives a layer a malloc block of its own holding the record's cells, once their number has passed
 * the layer limit.
 */
#include "effects/tilemaps/LayerCellCopy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TileMapLimits.h"
#include "foundation/base/Log.h"

namespace stage2d {

uint32_t* copyLayerCells(const TMXLayerInfo& layerInfo, size_t& count) {
    if (layerInfo._tiles == nullptr) return nullptr;
    const int64_t cells = boundedLayerCells(layerInfo._layerSize);
    if (cells < 0) {
        log("TMX: layer '%s' has more cells than a layer holds (%lld); it is not made", layerInfo._name.c_str(),
            static_cast<long long>(kMaxLayerCells));
        return nullptr;
    }
    const auto n = static_cast<size_t>(cells);
    // At least one element is requested: malloc(0) may return null, which would make a layer of
    // zero cells look like a failure.
    auto* copy = static_cast<uint32_t*>(std::malloc(std::max<size_t>(n, 1) * sizeof(uint32_t)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, layerInfo._tiles, n * sizeof(uint32_t));
    // The count is written only on success.
    count = n;
    return copy;
}

}  // namespace stage2d
