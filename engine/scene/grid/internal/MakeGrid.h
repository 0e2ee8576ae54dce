#pragma once

#include <new>
#include <utility>

#include "foundation/base/AutoreleasedOrNull.h"

namespace stage2d::grid_internal {

// The create functions of the grids: make, init with the given arguments,
// autorelease; null when the init fails.
template <typename Grid, typename... Args>
Grid* makeGrid(Args&&... args) {
    auto* grid = new (std::nothrow) Grid();
    return autoreleasedOrNull(grid, grid && grid->initWithSize(std::forward<Args>(args)...));
}

}  // namespace stage2d::grid_internal
