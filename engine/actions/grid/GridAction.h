#pragma once

#include <cstdint>

#include "actions/interval/ActionInterval.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "scene/grid/TiledGrid3D.h"

namespace stage2d {

class GridBase;
class NodeGrid;

// The corners of one tile, bottom-left, bottom-right, top-left, top-right.
using TileQuad = Quad3;

// An effect on the picture of a NodeGrid: its start attaches a fresh grid of
// the action's size to the node (or continues on a grid a ReuseGrid holds),
// and its steps move that grid's vertices or tiles. When it ends the grid
// stays active, showing the last state, until a StopGrid or the next grid
// action. A target that is not a NodeGrid is left alone (one log line per
// action). Reads of cells outside the node's grid give zeros, writes there do
// nothing, so an effect on a held grid of another size stays inside it. An
// effect whose grid was refused (too many cells), or whose target is no grid
// node, has no grid: it walks no cells and touches no grid an earlier effect
// left on the node.
class GridAction : public ActionInterval {
public:
    bool initWithDuration(float duration, const Size& gridSize);

    // A new grid of the kind the action needs; null in this base.
    virtual GridBase* getGrid() { return nullptr; }
    const Size& getGridSize() const { return _gridSize; }

    void startWithTarget(Node* target) override;
    GridAction* clone() const override { return nullptr; }
    // A copy of the effect played backwards in time; null for the bases.
    ActionInterval* reverse() const override;

protected:
    GridAction() = default;

    // Whether the last start left a grid of this effect's on the node (a
    // fresh one, or a held one it continues on).
    bool hasGrid() const { return _hasGrid; }
    // The cells the steps walk: the effect's size clipped to the grid the node
    // holds, zero without one. A size from a script can be huge while the
    // grid it asked for was refused.
    Size cellsToWalk() const;
    // Cells of a W x H size as a 64-bit count (no wrap-around for any float).
    static uint64_t cellCount(const Size& size);

    // The grid node the action runs on (or ran on, once stopped), read from
    // its targets, which the node's end empties: a script may hold the action
    // past the node.
    NodeGrid* gridNode() const;

    Size _gridSize;

private:
    bool _refusalLogged = false;
    bool _hasGrid = false;
};

// Effects on the shared vertices of a Grid3D.
class Grid3DAction : public GridAction {
public:
    GridBase* getGrid() override;
    // The rectangle of the grid the node holds now (zero without one).
    Rect getGridRect() const;

    Vec3 vertexAt(const Vec2& position) const;
    Vec3 restVertexAt(const Vec2& position) const;
    void setVertexAt(const Vec2& position, const Vec3& vertex);

protected:
    Grid3DAction() = default;
};

// Effects on the separate tiles of a TiledGrid3D.
class TiledGrid3DAction : public GridAction {
public:
    GridBase* getGrid() override;

    TileQuad tileAt(const Vec2& position) const;
    TileQuad restTileAt(const Vec2& position) const;
    void setTileAt(const Vec2& position, const TileQuad& coords);

protected:
    TiledGrid3DAction() = default;
    // Whether the node's grid has room for every tile of the effect's size:
    // the effects that number all their tiles (shuffles, turn-offs) build
    // their arrays only then, so a refused size allocates nothing.
    bool holdsEveryTile() const;
    // The cell size of the node's grid (zero without one).
    Vec2 gridStep() const;
};

}  // namespace stage2d
