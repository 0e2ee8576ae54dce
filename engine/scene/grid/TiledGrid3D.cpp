/*
 * Builds a mesh whose tiles share no vertices and lets callers read or move one tile at a time.
 * calculateVertexPoints fills the position, texture coordinate and index arrays, then keeps a copy
 * of the positions as the undeformed mesh. The tile accessors turn a grid position into a tile
 * number through tileIndex, and edits touch the current positions alone. blit draws the result and
 * adds it to the renderer's counts.
 */
#include "scene/grid/TiledGrid3D.h"

#include "foundation/base/NumberConversions.h"
#include "renderer/core/Renderer.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/grid/internal/MakeGrid.h"

namespace stage2d {

using grid_internal::makeGrid;

TiledGrid3D* TiledGrid3D::create(const Size& gridSize) { return makeGrid<TiledGrid3D>(gridSize); }
TiledGrid3D* TiledGrid3D::create(const Size& gridSize, const Rect& rect) {
    return makeGrid<TiledGrid3D>(gridSize, rect);
}
TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped) {
    return makeGrid<TiledGrid3D>(gridSize, texture, flipped);
}
TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect) {
    return makeGrid<TiledGrid3D>(gridSize, texture, flipped, rect);
}

// Four vertices per tile make 16384 tiles use 65536 vertices, so the highest index is 65535, the
// last that 16 bits hold. The product is taken in long long because two large ints could overflow.
bool TiledGrid3D::meshFits(int columns, int rows) const {
    return static_cast<long long>(columns) * static_cast<long long>(rows) <= 16384;
}

// Tiles are numbered up each column: with 3 rows, (2, 1) is 3 * 2 + 1 = 7. The negated comparisons
// also turn away NaN, which a plain "less than zero" test would let through. The last check gives
// -1 while the vertices for that tile have not been built.
long TiledGrid3D::tileIndex(const Vec2& pos) const {
    if (!(pos.x >= 0.0f) || !(pos.y >= 0.0f)) return -1;
    const long x = truncateToInt32(pos.x);
    const long y = truncateToInt32(pos.y);
    if (x >= columns() || y >= rows()) return -1;
    const long index = rows() * x + y;
    return (index + 1) * 12 <= static_cast<long>(_vertices.size()) ? index : -1;
}

namespace {

Quad3 quadAt(const std::vector<float>& vertices, long tile) {
    Quad3 quad;
    Vec3* corners[4] = {&quad.bl, &quad.br, &quad.tl, &quad.tr};
    for (int k = 0; k < 4; ++k) {
        // A tile takes 12 floats, three per corner: corner 2 (top-left) of tile 7 starts at 84 + 6
        // = 90.
        const std::size_t v = static_cast<std::size_t>(tile) * 12 + static_cast<std::size_t>(k) * 3;
        *corners[k] = Vec3(vertices[v], vertices[v + 1], vertices[v + 2]);
    }
    return quad;
}

}  // namespace

Quad3 TiledGrid3D::getTile(const Vec2& pos) const {
    const long i = tileIndex(pos);
    return i < 0 ? Quad3{} : quadAt(_vertices, i);
}

// tileIndex checks the size of the current vertices, not of the originals, so both arrays must
// keep the same length.
Quad3 TiledGrid3D::getOriginalTile(const Vec2& pos) const {
    const long i = tileIndex(pos);
    return i < 0 ? Quad3{} : quadAt(_originalVertices, i);
}

void TiledGrid3D::setTile(const Vec2& pos, const Quad3& coords) {
    const long i = tileIndex(pos);
    if (i < 0) return;
    // The corner order must match quadAt and the insertion order in calculateVertexPoints.
    const Vec3* corners[4] = {&coords.bl, &coords.br, &coords.tl, &coords.tr};
    for (int k = 0; k < 4; ++k) {
        const std::size_t v = static_cast<std::size_t>(i) * 12 + static_cast<std::size_t>(k) * 3;
        _vertices[v] = corners[k]->x;
        _vertices[v + 1] = corners[k]->y;
        _vertices[v + 2] = corners[k]->z;
    }
}

void TiledGrid3D::blit() {
    const int count = drawMesh();
    if (count == 0) return;
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(count);
    }
}

void TiledGrid3D::calculateVertexPoints() {
    if (!_texture) return;
    const int cols = columns();
    const int rowCount = rows();
    const auto width = static_cast<float>(_texture->getPixelsWide());
    const auto height = static_cast<float>(_texture->getPixelsHigh());
    const float imageHeight = _texture->getContentSizeInPixels().height;
    const std::size_t tiles = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rowCount);
    // The loops below append, so a second calculation would otherwise pile a new mesh onto the old
    // one.
    _vertices.clear();
    _texCoordinates.clear();
    _indices.clear();
    _vertices.reserve(tiles * 12);
    _texCoordinates.reserve(tiles * 8);
    _indices.reserve(tiles * 6);

    for (int x = 0; x < cols; ++x) {
        // Rows run in the inner loop to give the numbering that tileIndex computes.
        for (int y = 0; y < rowCount; ++y) {
            const float x1 = static_cast<float>(x) * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = static_cast<float>(y) * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;
            _vertices.insert(_vertices.end(), {x1, y1, 0, x2, y1, 0, x1, y2, 0, x2, y2, 0});
            // A flipped texture is measured from the opposite edge of its content: with an image
            // height of 200, y = 50 samples row 150. The division below uses the full texture
            // height, which may differ from the content height.
            const float t1 = _isTextureFlipped ? imageHeight - y1 : y1;
            const float t2 = _isTextureFlipped ? imageHeight - y2 : y2;
            _texCoordinates.insert(_texCoordinates.end(), {x1 / width, t1 / height, x2 / width, t1 / height, x1 / width,
                                                           t2 / height, x2 / width, t2 / height});
        }
    }
    // Each tile becomes two triangles sharing the edge from bottom-right to top-left: tile 2 gives
    // 8, 9, 10 and 9, 10, 11. They wind in opposite directions, so face culling would drop one of
    // them.
    for (std::size_t n = 0; n < tiles; ++n) {
        const auto base = static_cast<uint16_t>(4 * n);
        _indices.insert(_indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                         static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                         static_cast<uint16_t>(base + 3)});
    }
    _originalVertices = _vertices;
}

}  // namespace stage2d
