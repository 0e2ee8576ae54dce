#pragma once
// How many cells a tile map may hold. Layer sizes come from the map file (or a
// script), and every cell costs memory before a single tile is drawn: four
// bytes in the parsed record and in the layer's copy, and for every cell that
// shows a tile a quad in the layer and another in the driver's vertex buffer.
// Without a bound a small file declaring huge layers takes gigabytes and
// minutes (an 88 KB file of four 2,048 x 2,048 layers took 1.9 GB and 42 s).

#include <cstdint>

#include "foundation/base/NumberConversions.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// What a cell showing a tile costs at most, all copies counted, measured on
// the optimised build with Mesa's software driver: about 200 bytes in a
// classic layer (cells, draw order, its quad and the driver's) and 220 in a
// fast one while its quads are built and handed to the driver.
constexpr int64_t kMostBytesPerCell = 224;

// What the cells of one map may cost in all, so that a map at the bound
// loads well within a gigabyte beside the rest of a game.
constexpr int64_t kMapCellBudgetBytes = int64_t{512} << 20;

// 2,048 x 1,024 cells in all the layers of a map: twice the largest layer the
// benchmarks parse and thirty-two times the largest map they scroll.
constexpr int64_t kMaxMapCells = int64_t{2048} * 1024;
static_assert(kMaxMapCells * kMostBytesPerCell <= kMapCellBudgetBytes);

// One layer may take the whole map's share.
constexpr int64_t kMaxLayerCells = kMaxMapCells;

// What a point of an object's polygon or polyline costs at most, measured on
// the optimised build: 364 bytes as parsed (a map of its "x" and "y" in the
// object's list), once for each map node built from the file (a classic and
// a fast map of one file parse it twice), and 141 for the table a script
// reading the objects gets. Every piece between spaces of a "points" text is
// a point, so without a bound a 1 MB text of spaces took 531 MB.
constexpr int64_t kMostBytesPerPoint = 2 * 364 + 141;

// What the points of one map's objects may cost in all.
constexpr int64_t kMapPointBudgetBytes = int64_t{256} << 20;

// The points of all the polygons and polylines of a map: far more than a map
// drawn by hand holds.
constexpr int64_t kMaxMapObjectPoints = int64_t{1} << 18;
static_assert(kMaxMapObjectPoints * kMostBytesPerPoint <= kMapPointBudgetBytes);

// Tile-set files a map reads, each read counted (a file named twice is read
// twice), and how deep a tile set naming a tile set may go. A map made by the
// editor names its tile sets itself (depth 1) and has a few dozen at most.
// Without the bounds a chain of 6,000 files each naming the next overflowed
// the stack (every level is a parse inside the one above), and a file naming
// itself ten ways was read along every order of them (53 s).
constexpr int kMaxTilesetFilesPerMap = 256;
constexpr int kMaxTilesetFileDepth = 8;

// The cells of a layer of `size` (width x height, truncated), or -1 when a
// side is negative or not a number, or the count is beyond kMaxLayerCells.
inline int64_t boundedLayerCells(const Size& size) {
    if (!(size.width >= 0) || !(size.height >= 0)) return -1;
    const double cells = static_cast<double>(size.width) * static_cast<double>(size.height);
    if (!(cells <= static_cast<double>(kMaxLayerCells))) return -1;
    return truncateToInt64(cells);
}

// Whether a layer may take `size` as its size; otherwise one log line and the
// layer keeps the size it had.
bool acceptsLayerSize(const Size& size);

// The index of the cell at `tile` in a layer of `layerSize` holding
// `tileCount` cells, or -1 when the coordinate is outside the layer (or not a
// number) or past the cells the layer holds. In 64 bits: a layer size set by a
// script can make y x width pass an int.
inline int layerCellIndex(const Vec2& tile, const Size& layerSize, uint64_t tileCount) {
    // Negated comparisons also refuse NaN.
    if (!(tile.x >= 0 && tile.y >= 0 && tile.x < layerSize.width && tile.y < layerSize.height)) return -1;
    const int64_t x = truncateToInt32(tile.x);
    const int64_t y = truncateToInt32(tile.y);
    const int64_t width = saturateToInt32(layerSize.width);
    if (x >= width || y >= saturateToInt32(layerSize.height)) return -1;
    const int64_t index = y * width + x;
    return static_cast<uint64_t>(index) < tileCount ? static_cast<int>(index) : -1;
}

}  // namespace stage2d
