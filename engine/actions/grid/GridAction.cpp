/*
 * Binds a timed effect to the grid of its target node. The start picks the grid: one the node
 * holds with reuse credits left, or a new one from getGrid, which the vertex and tile bases
 * override. The grid is not cached here: the accessors ask the node for it on each call and check
 * its type, so without a grid of the right kind reads give zeros and writes do nothing. The walk
 * limits depend on a flag that only the start sets, so the start has to come before the steps.
 */
#include "actions/grid/GridAction.h"

#include <algorithm>

#include "actions/interval/ReverseTime.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "scene/grid/Grid3D.h"
#include "scene/grid/NodeGrid.h"

namespace stage2d {

bool GridAction::initWithDuration(float duration, const Size& gridSize) {
    ActionInterval::initWithDuration(duration);
    _gridSize = gridSize;
    return true;
}

void GridAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Cleared before the early returns, so a second start does not keep the answer of the first.
    _hasGrid = false;
    NodeGrid* node = gridNode();
    if (!node) {
        if (!_refusalLogged) {
            log("GridAction: the target is no NodeGrid; the effect leaves it alone");
            _refusalLogged = true;
        }
        return;
    }
    GridBase* held = node->getGrid();
    if (held && held->getReuseGrid() > 0) {
        // A held grid of another size is kept as well, but reuse() is not called for it;
        // cellsToWalk() then clips the effect to that grid.
        if (held->isActive() && held->getGridSize().width == _gridSize.width &&
            held->getGridSize().height == _gridSize.height) {
            held->reuse();
        }
        _hasGrid = true;
        return;
    }
    if (held && held->isActive()) held->setActive(false);
    GridBase* grid = getGrid();
    // On a refused grid the node keeps its old one, switched off above, and _hasGrid stays false,
    // so cellsToWalk() gives zero.
    if (!grid) return;
    node->setGrid(grid);
    grid->setActive(true);
    _hasGrid = true;
}

NodeGrid* GridAction::gridNode() const {
    return dynamic_cast<NodeGrid*>(getTarget() ? getTarget() : getOriginalTarget());
}

// A 16 x 12 effect on a held 10 x 20 grid walks 10 x 12 cells.
Size GridAction::cellsToWalk() const {
    GridBase* grid = _hasGrid && gridNode() ? gridNode()->getGrid() : nullptr;
    if (!grid) return Size::ZERO;
    const Size& held = grid->getGridSize();
    // Negated comparisons also turn NaN into zero.
    const float width = std::min(_gridSize.width, held.width);
    const float height = std::min(_gridSize.height, held.height);
    return Size(width >= 0 ? width : 0, height >= 0 ? height : 0);
}

uint64_t GridAction::cellCount(const Size& size) {
    const uint64_t columns = saturateToUInt64(size.width);
    const uint64_t rows = saturateToUInt64(size.height);
    // Dividing tests for overflow without causing it; the zero test comes first because it guards
    // the division.
    if (columns != 0 && rows > UINT64_MAX / columns) return UINT64_MAX;
    return columns * rows;
}

ActionInterval* GridAction::reverse() const {
    GridAction* copy = clone();
    return copy ? ReverseTime::create(copy) : nullptr;
}

GridBase* Grid3DAction::getGrid() {
    return Grid3D::create(_gridSize, gridNode() ? gridNode()->getGridRect() : Rect::ZERO);
}

Rect Grid3DAction::getGridRect() const {
    GridBase* grid = gridNode() ? gridNode()->getGrid() : nullptr;
    return grid ? grid->getGridRect() : Rect::ZERO;
}

namespace {

template <typename Grid>
Grid* heldGrid(NodeGrid* node) {
    return node ? dynamic_cast<Grid*>(node->getGrid()) : nullptr;
}

}  // namespace

Vec3 Grid3DAction::vertexAt(const Vec2& position) const {
    Grid3D* grid = heldGrid<Grid3D>(gridNode());
    return grid ? grid->getVertex(position) : Vec3::ZERO;
}

Vec3 Grid3DAction::restVertexAt(const Vec2& position) const {
    Grid3D* grid = heldGrid<Grid3D>(gridNode());
    return grid ? grid->getOriginalVertex(position) : Vec3::ZERO;
}

void Grid3DAction::setVertexAt(const Vec2& position, const Vec3& vertex) {
    if (Grid3D* grid = heldGrid<Grid3D>(gridNode())) grid->setVertex(position, vertex);
}

GridBase* TiledGrid3DAction::getGrid() {
    return TiledGrid3D::create(_gridSize, gridNode() ? gridNode()->getGridRect() : Rect::ZERO);
}

TileQuad TiledGrid3DAction::tileAt(const Vec2& position) const {
    TiledGrid3D* grid = heldGrid<TiledGrid3D>(gridNode());
    return grid ? grid->getTile(position) : TileQuad{};
}

TileQuad TiledGrid3DAction::restTileAt(const Vec2& position) const {
    TiledGrid3D* grid = heldGrid<TiledGrid3D>(gridNode());
    return grid ? grid->getOriginalTile(position) : TileQuad{};
}

void TiledGrid3DAction::setTileAt(const Vec2& position, const TileQuad& coords) {
    if (TiledGrid3D* grid = heldGrid<TiledGrid3D>(gridNode())) grid->setTile(position, coords);
}

bool TiledGrid3DAction::holdsEveryTile() const {
    // hasGrid() is needed besides the null test: the node may still hold an earlier effect's grid
    // after this effect's own was refused.
    GridBase* grid = hasGrid() && gridNode() ? gridNode()->getGrid() : nullptr;
    return grid && cellCount(_gridSize) <= cellCount(grid->getGridSize());
}

Vec2 TiledGrid3DAction::gridStep() const {
    GridBase* grid = gridNode() ? gridNode()->getGrid() : nullptr;
    return grid ? grid->getStep() : Vec2::ZERO;
}

}  // namespace stage2d
