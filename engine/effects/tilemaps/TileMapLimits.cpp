/*
 * Checks a layer size against the cell bound and logs a refusal; keeping the old size is the
 * caller's part.
 */
#include "effects/tilemaps/TileMapLimits.h"

#include "foundation/base/Log.h"

namespace stage2d {

bool acceptsLayerSize(const Size& size) {
    if (boundedLayerCells(size) >= 0) return true;
    log("TMX: a layer size of %g x %g is more cells than a layer holds (%lld); the size stays", size.width, size.height,
        static_cast<long long>(kMaxLayerCells));
    return false;
}

}  // namespace stage2d
