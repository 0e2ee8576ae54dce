#pragma once

#include <new>
#include <utility>

namespace stage2d::grid_internal {

// The create functions of the grids: make, init with the given arguments,
// autorelease; null when the init fails.
template <typename Grid, typename... Args>
Grid* makeGrid(Args&&... args) {
    auto* grid = new (std::nothrow) Grid();
    if (grid && grid->initWithSize(std::forward<Args>(args)...)) {
        grid->autorelease();
        return grid;
    }
    delete grid;
    return nullptr;
}

}  // namespace stage2d::grid_internal
