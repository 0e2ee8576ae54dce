#pragma once

#include <cstdint>
#include <vector>

#include "scene/grid/GridBase.h"

namespace stage2d {

// What a grid drawn as one triangle mesh keeps: its vertices (x, y, z each),
// their texture coordinates (s, t each), the vertices as laid out (or as last
// kept for reuse) and the triangles' 16-bit indices. Grid3D shares vertices
// between cells; TiledGrid3D gives each tile four of its own.
class MeshGrid : public GridBase {
public:
    void reuse() override;

    // The mesh as laid out, for drawing and inspection.
    const std::vector<float>& getVertices() const { return _vertices; }
    const std::vector<float>& getTexCoordinates() const { return _texCoordinates; }
    const std::vector<uint16_t>& getIndices() const { return _indices; }

protected:
    // Draws the mesh with the grid's program and texture; the number of
    // indices drawn, 0 when there is nothing to draw.
    int drawMesh();

    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<uint16_t> _indices;
};

}  // namespace stage2d
