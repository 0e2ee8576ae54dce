/*
 * Lays a grid out as one sheet whose neighbouring cells share corners, and lets callers move those
 * corners before the sheet is drawn. calculateVertexPoints fills the arrays that drawMesh later
 * reads, and keeps a second copy of the vertices as the positions at rest. Reads and writes of
 * single vertices go through vertexIndex, which turns a grid position into an array place or
 * refuses it. beforeBlit and afterBlit go around blit and switch depth testing on just for that
 * draw.
 */
#include "scene/grid/Grid3D.h"

#include <epoxy/gl.h>

#include "foundation/base/NumberConversions.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/RenderState.h"
#include "renderer/texture/Texture2D.h"
#include "scene/grid/internal/MakeGrid.h"

namespace stage2d {

using grid_internal::makeGrid;

Grid3D* Grid3D::create(const Size& gridSize) { return makeGrid<Grid3D>(gridSize); }
Grid3D* Grid3D::create(const Size& gridSize, const Rect& rect) { return makeGrid<Grid3D>(gridSize, rect); }
Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped) {
    return makeGrid<Grid3D>(gridSize, texture, flipped);
}
Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect) {
    return makeGrid<Grid3D>(gridSize, texture, flipped, rect);
}

// Indices run from 0 to 65535, so 255 x 255 cells just fit (256 x 256 = 65536 vertices) and 256 x
// 255 cells do not (257 x 256 = 65792). The factors are widened first because large counts would
// overflow a 32-bit product.
bool Grid3D::meshFits(int columns, int rows) const {
    return static_cast<long long>(columns + 1) * static_cast<long long>(rows + 1) <= 65536;
}

long Grid3D::vertexIndex(const Vec2& pos) const {
    // Written as negated comparisons so that NaN is refused along with negative values. Fractions
    // are cut off afterwards: x = 1.9 means column 1.
    if (!(pos.x >= 0.0f) || !(pos.y >= 0.0f)) return -1;
    const long x = truncateToInt32(pos.x);
    const long y = truncateToInt32(pos.y);
    if (x > columns() || y > rows()) return -1;
    // With 3 rows, position (2, 1) gives 4 x 2 + 1 = 9, whose floats are 27 to 29. The size test
    // below also refuses positions while no mesh has been laid out and the arrays are empty.
    const long index = (rows() + 1) * x + y;
    return index * 3 + 2 < static_cast<long>(_vertices.size()) ? index : -1;
}

Vec3 Grid3D::getVertex(const Vec2& pos) const {
    const long i = vertexIndex(pos);
    if (i < 0) return Vec3::ZERO;
    return Vec3(_vertices[i * 3], _vertices[i * 3 + 1], _vertices[i * 3 + 2]);
}

Vec3 Grid3D::getOriginalVertex(const Vec2& pos) const {
    const long i = vertexIndex(pos);
    if (i < 0) return Vec3::ZERO;
    return Vec3(_originalVertices[i * 3], _originalVertices[i * 3 + 1], _originalVertices[i * 3 + 2]);
}

void Grid3D::setVertex(const Vec2& pos, const Vec3& vertex) {
    const long i = vertexIndex(pos);
    if (i < 0) return;
    _vertices[i * 3] = vertex.x;
    _vertices[i * 3 + 1] = vertex.y;
    _vertices[i * 3 + 2] = vertex.z;
}

void Grid3D::beforeBlit() {
    if (!_needDepthTestForBlit) return;
    auto* state = RenderState::StateBlock::_defaultState;
    // The old values are read from GL itself, and each change is made both in GL and in the
    // default state block, when there is one, so that the two keep agreeing.
    _oldDepthTestValue = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    _oldDepthWriteValue = depthWrite == GL_TRUE;
    glEnable(GL_DEPTH_TEST);
    if (state) state->setDepthTest(true);
    glDepthMask(GL_TRUE);
    if (state) state->setDepthWrite(true);
}

void Grid3D::afterBlit() {
    if (!_needDepthTestForBlit) return;
    auto* state = RenderState::StateBlock::_defaultState;
    if (_oldDepthTestValue) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (state) state->setDepthTest(_oldDepthTestValue);
    glDepthMask(_oldDepthWriteValue ? GL_TRUE : GL_FALSE);
    if (state) state->setDepthWrite(_oldDepthWriteValue);
}

void Grid3D::blit() { drawMesh(); }

// Starts the mesh afresh, so vertices moved by setVertex return to their flat places.
void Grid3D::calculateVertexPoints() {
    if (!_texture) return;
    const int cols = columns();
    const int rowCount = rows();
    const auto width = static_cast<float>(_texture->getPixelsWide());
    const auto height = static_cast<float>(_texture->getPixelsHigh());
    const float imageHeight = _texture->getContentSizeInPixels().height;
    const std::size_t vertexCount = static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rowCount + 1);
    _vertices.assign(vertexCount * 3, 0.0f);
    _texCoordinates.assign(vertexCount * 2, 0.0f);
    _indices.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rowCount) * 6, 0);

    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rowCount; ++y) {
            const int cell = y * cols + x;
            const float x1 = static_cast<float>(x) * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = static_cast<float>(y) * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;
            // Corners are numbered column by column. With 2 rows, cell (1, 0) has a = 3, b = 6, c
            // = 7 and d = 4, giving the triangles 3, 6, 4 and 6, 7, 4. The casts lose nothing as
            // long as meshFits has accepted the size.
            const auto a = static_cast<uint16_t>(x * (rowCount + 1) + y);
            const auto b = static_cast<uint16_t>((x + 1) * (rowCount + 1) + y);
            const auto c = static_cast<uint16_t>((x + 1) * (rowCount + 1) + y + 1);
            const auto d = static_cast<uint16_t>(x * (rowCount + 1) + y + 1);
            const uint16_t cellIndices[6] = {a, b, d, b, c, d};
            for (int k = 0; k < 6; ++k) _indices[static_cast<std::size_t>(cell) * 6 + k] = cellIndices[k];

            const uint16_t corners[4] = {a, b, c, d};
            const float xs[4] = {x1, x2, x2, x1};
            const float ys[4] = {y1, y1, y2, y2};
            for (int k = 0; k < 4; ++k) {
                const std::size_t v = corners[k];
                _vertices[v * 3] = xs[k];
                _vertices[v * 3 + 1] = ys[k];
                _vertices[v * 3 + 2] = 0.0f;
                _texCoordinates[v * 2] = xs[k] / width;
                // Flipping mirrors within the image and not within the whole texture: for an image
                // 480 pixels high in a texture of 512, y = 0 reads t = 480 / 512 = 0.9375 and y =
                // 480 reads t = 0.
                _texCoordinates[v * 2 + 1] = _isTextureFlipped ? (imageHeight - ys[k]) / height : ys[k] / height;
            }
        }
    }
    _originalVertices = _vertices;
}

}  // namespace stage2d
