#pragma once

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
// nothing, so an effect on a held grid of another size stays inside it.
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

    Size _gridSize;
    NodeGrid* _gridNode = nullptr;

private:
    bool _refusalLogged = false;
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
    // The cell size of the node's grid (zero without one).
    Vec2 gridStep() const;
};

}  // namespace stage2d
