#pragma once

#include "foundation/math/Vec3.h"
#include "scene/grid/MeshGrid.h"

namespace stage2d {

// A continuous mesh of (columns + 1) x (rows + 1) shared vertices over the
// grid rectangle: vertex (x, y) lives at (rows + 1) x + y. At most 65,536
// vertices (16-bit indices). Positions outside the grid read a zero vertex and
// write nothing.
class Grid3D : public MeshGrid {
public:
    static Grid3D* create(const Size& gridSize);
    static Grid3D* create(const Size& gridSize, const Rect& rect);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    Vec3 getVertex(const Vec2& pos) const;
    Vec3 getOriginalVertex(const Vec2& pos) const;
    void setVertex(const Vec2& pos, const Vec3& vertex);

    bool getNeedDepthTestForBlit() const { return _needDepthTestForBlit; }
    void setNeedDepthTestForBlit(bool need) { _needDepthTestForBlit = need; }

    void beforeBlit() override;
    void afterBlit() override;
    void blit() override;
    void calculateVertexPoints() override;

    Grid3D() = default;

protected:
    bool meshFits(int columns, int rows) const override;

private:
    // -1 when the position lies outside the grid.
    long vertexIndex(const Vec2& pos) const;

    bool _needDepthTestForBlit = false;
    bool _oldDepthTestValue = false;
    bool _oldDepthWriteValue = false;
};

}  // namespace stage2d
