#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/Vec3.h"
#include "scene/grid/GridBase.h"

namespace stage2d {

// A continuous mesh of (columns + 1) x (rows + 1) shared vertices over the
// grid rectangle: vertex (x, y) lives at (rows + 1) x + y. At most 65,536
// vertices (16-bit indices). Positions outside the grid read a zero vertex and
// write nothing.
class Grid3D : public GridBase {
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
    void reuse() override;
    void calculateVertexPoints() override;

    // The mesh as laid out, for drawing and inspection.
    const std::vector<float>& getVertices() const { return _vertices; }
    const std::vector<float>& getTexCoordinates() const { return _texCoordinates; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }

    Grid3D() = default;

protected:
    bool meshFits(int columns, int rows) const override;

private:
    // -1 when the position lies outside the grid.
    long vertexIndex(const Vec2& pos) const;

    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<uint16_t> _indices;
    bool _needDepthTestForBlit = false;
    bool _oldDepthTestValue = false;
    bool _oldDepthWriteValue = false;
};

}  // namespace stage2d
