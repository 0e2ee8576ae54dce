#pragma once

#include "foundation/math/Vec3.h"
#include "scene/grid/MeshGrid.h"

namespace stage2d {

class Renderer;

// The four corners of a tile: bottom-left, bottom-right, top-left, top-right.
// A tile whose corners are all zero collapses to a point.
struct Quad3 {
    Vec3 bl;
    Vec3 br;
    Vec3 tl;
    Vec3 tr;
};

// A mesh of separate tiles, four vertices each, so tiles can move apart: tile
// (x, y) is number rows x + y. At most 16,384 tiles (16-bit indices).
// Positions outside the grid read a zero quad and write nothing.
class TiledGrid3D : public MeshGrid {
public:
    static TiledGrid3D* create(const Size& gridSize);
    static TiledGrid3D* create(const Size& gridSize, const Rect& rect);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    Quad3 getTile(const Vec2& pos) const;
    Quad3 getOriginalTile(const Vec2& pos) const;
    void setTile(const Vec2& pos, const Quad3& coords);

    void blit() override;
    void calculateVertexPoints() override;

    TiledGrid3D() = default;

protected:
    bool meshFits(int columns, int rows) const override;

private:
    // -1 when the position lies outside the grid.
    long tileIndex(const Vec2& pos) const;

};

}  // namespace stage2d
