/*
 * Draws a tile map layer from a vertex buffer of quads and an index buffer that picks the quads in
 * view. Initialising copies the cells and builds the matrix from tile to node coordinates;
 * setupTiles then takes over the image size and the depth properties. A draw rebuilds the quads if
 * _quadsDirty is set and, if the view changed or _dirty is set, culls the tiles, uploads the
 * indices and updates one primitive per vertex z. A cell handed out as a Sprite is zeroed in
 * _tiles and lives on in _spriteContainer, so reading a cell means consulting both.
 */
#include "effects/tilemaps/FastTMXLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "effects/tilemaps/LayerCellCopy.h"
#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TileFlips.h"
#include "effects/tilemaps/TileLayerView.h"
#include "effects/tilemaps/TileMapLimits.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/math/AffineTransform.h"
#include "renderer/buffers/IndexBuffer.h"
#include "renderer/buffers/Primitive.h"
#include "renderer/buffers/VertexBuffer.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/sprite/Sprite.h"

namespace stage2d::experimental {

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    auto* layer = new (std::nothrow) TMXLayer();
    return autoreleasedOrNull(layer, layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo));
}

// Initialising can fail halfway, so the pointers may still be null here; free accepts null as it
// is.
TMXLayer::~TMXLayer() {
    if (_tileSet != nullptr) _tileSet->release();
    if (_texture != nullptr) _texture->release();
    if (_vertexBuffer != nullptr) _vertexBuffer->release();
    if (_vData != nullptr) _vData->release();
    if (_indexBuffer != nullptr) _indexBuffer->release();
    for (auto& entry : _primitives) entry.second->release();
    std::free(_tiles);
}

// Gives false for a missing argument, for cells that cannot be copied and for a texture that does
// not load. What was taken before the failure stays in the members for the destructor to give
// back.
bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (tilesetInfo == nullptr || layerInfo == nullptr || mapInfo == nullptr) return false;
    _tiles = copyLayerCells(*layerInfo, _tileCount);
    if (_tiles == nullptr) return false;
    const Size size = layerInfo->_layerSize;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(tilesetInfo->_sourceImage);
    if (texture == nullptr) return false;
    texture->retain();
    _texture = texture;
    _layerName = layerInfo->_name;
    _layerSize = size;
    _quadsDirty = true;
    setOpacity(layerInfo->_opacity);
    _properties = layerInfo->getProperties();
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();

    const float scale = Director::getInstance()->getContentScaleFactor();
    const Vec2 offset = layerInfo->_offset;
    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    Vec2 position;
    // The offset counts tiles, and y runs down in the map but up in the node. With 32 by 32 tiles,
    // an offset of 2, 3 gives 64, -96.
    if (_layerOrientation == TMXOrientationOrtho) {
        position = Vec2(offset.x * w, -(offset.y * h));
    } else if (_layerOrientation == TMXOrientationIso) {
        // A step along x goes right and down, one along y left and down. With 64 by 32 tiles, an
        // offset of 2, 0 gives 64, -32.
        position = Vec2(w / 2 * (offset.x - offset.y), h / 2 * (-offset.x - offset.y));
    }
    setPosition(position.x / scale, position.y / scale);
    setContentSize(Size(size.width * w / scale, size.height * h / scale));
    // Needs the layer size, the tile size and the orientation, which are set above.
    buildTileToNodeTransform();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, _texture));
    _useAutomaticVertexZ = false;
    _vertexZvalue = 0;
    return true;
}

// Retains before it releases, so that passing the tile set already held cannot destroy it in
// between.
void TMXLayer::setTileSet(TMXTilesetInfo* info) {
    if (info != nullptr) info->retain();
    if (_tileSet != nullptr) _tileSet->release();
    _tileSet = info;
}

// Builds the matrix that takes a tile coordinate to the bottom left corner of its cell, in points.
// Map rows count down from the top while node y counts up, hence the negative y factors and the
// offset of (H - 1) * h.
void TMXLayer::buildTileToNodeTransform() {
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float w = _mapTileSize.width / scale;
    const float h = _mapTileSize.height / scale;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    Mat4 m;  // identity
    // Column-major: m[column * 4 + row].
    const auto set = [&m](int row, float a, float b, float c, float d) {
        m.m[row] = a;
        m.m[4 + row] = b;
        m.m[8 + row] = c;
        m.m[12 + row] = d;
    };
    switch (_layerOrientation) {
        // Row y lands at (H - 1 - y) * h. With 10 rows of height 32, row 0 lies at 288 and row 9
        // at 0.
        case TMXOrientationOrtho:
            set(0, w, 0, 0, 0);
            set(1, 0, -h, 0, (H - 1) * h);
            break;
        // In a 4 by 4 layer of 64 by 32 tiles, tile 0, 0 lands at 96, 96 and tile 3, 3 at 96, 0.
        // The x offset keeps the leftmost tile, 0, 3, at x 0.
        case TMXOrientationIso:
            set(0, w * 0.5f, -w * 0.5f, 0, (W - 1) * w * 0.5f);
            set(1, -h * 0.5f, -h * 0.5f, 0, (H - 1) * h);
            break;
        // With a tile height of 32, the next column lies about 27.7 to the right and 16 lower. The
        // tile width plays no part.
        case TMXOrientationHex:
            set(0, h * 0.8660254f, 0, 0, 0);
            set(1, -h * 0.5f, -h, 0, (H - 1) * h);
            break;
        default:
            break;
    }
    _tileToNodeTransform = m;
}

Vec2 TMXLayer::getPositionAt(const Vec2& pos) {
    Vec3 point(pos.x, pos.y, 0);
    _tileToNodeTransform.transformPoint(&point);
    return Vec2(point.x, point.y);
}

// Must run before the quads are built: rebuildQuads divides by the _imageSize set here to get its
// texture coordinates.
void TMXLayer::setupTiles() {
    if (_tileSet == nullptr || _texture == nullptr) return;
    _tileSet->_imageSize = _texture->getContentSizeInPixels();
    _texture->setAliasTexParameters();
    applyInternalProperties();
}

void TMXLayer::applyInternalProperties() {
    const auto found = _properties.find("cc_vertexz");
    if (found == _properties.end()) return;
    // The property is either the word automatic, for a depth that follows the tile's place, or a
    // number for the whole layer. The alpha value is read only in the first case.
    if (found->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        const auto alpha = _properties.find("cc_alpha_func");
        const float alphaValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
        GLProgramState* state =
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, _texture);
        if (state != nullptr) {
            setGLProgramState(state);
            state->setUniformFloat("CC_alpha_value", alphaValue);
        }
    } else {
        _vertexZvalue = found->second.asInt();
    }
}

// With automatic depth, tiles further down the map get a greater z. In a 10 by 10 layer, ortho row
// 0 gets -10 and row 9 gets -1, and the iso tile 3, 4 gets -(20 - 7) = -13. Tiles of equal z share
// a primitive, so rebuildQuads and cullTiles must both take the value from here, or their index
// ranges would not match.
int TMXLayer::vertexZForTile(int x, int y) const {
    if (!_useAutomaticVertexZ) return _vertexZvalue;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    if (_layerOrientation == TMXOrientationIso) {
        return truncateToInt32(-(static_cast<float>(truncateToInt32(W + H)) - static_cast<float>(x + y)));
    }
    if (_layerOrientation == TMXOrientationOrtho) return truncateToInt32(-(H - static_cast<float>(y)));
    return 0;
}

// Gives -1 while the layer lacks cells, tile set or texture. The callers take a negative result as
// no such cell and use the members only after that test.
int TMXLayer::cellIndex(const Vec2& tileCoordinate) const {
    if (_tiles == nullptr || _tileSet == nullptr || _texture == nullptr) return -1;
    return layerCellIndex(tileCoordinate, _layerSize, _tileCount);
}

void TMXLayer::setLayerSize(const Size& size) {
    if (!acceptsLayerSize(size)) return;
    // The cells stay as they are, but the width decides which cell a coordinate means: tile 0, 1
    // is cell 10 at width 10 and cell 12 at width 12. The quads must therefore be built again.
    _layerSize = size;
    _quadsDirty = true;
    _dirty = true;
}

void TMXLayer::rebuildQuads() {
    if (!_quadsDirty || _tileSet == nullptr || _tiles == nullptr) return;
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Size tileSize(_tileSet->_tileSize.width / scale, _tileSet->_tileSize.height / scale);
    const Size textureSize = _tileSet->_imageSize;
    const int width = saturateToInt32(_layerSize.width);
    const int height = saturateToInt32(_layerSize.height);
    // Scripts may have grown the layer size beyond the cells held.
    const size_t cells = std::min(static_cast<size_t>(width) * static_cast<size_t>(height), _tileCount);
    // Quads and indices for the tiles shown only: a large layer of few tiles
    // costs its cells, not a quad per cell.
    const auto shown = static_cast<size_t>(std::count_if(_tiles, _tiles + cells, [](uint32_t v) { return v != 0; }));
    // -1 marks a cell without a quad, which cullTiles skips.
    _tileToQuadIndex.assign(cells, -1);
    _totalQuads.assign(shown, V3F_C4B_T2F_Quad{});
    // Room for the case that the whole layer is in view: two triangles of three indices for a
    // shown tile.
    _indices.assign(shown * 6, 0);
    _indicesVertexZOffsets.clear();

    int quadCount = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Computed in 64 bits, since y * width can exceed an int when the layer size is large.
            const int64_t index = x + int64_t{y} * width;
            if (static_cast<uint64_t>(index) >= cells) continue;
            const uint32_t value = _tiles[index];
            if (value == 0) continue;
            _tileToQuadIndex[static_cast<size_t>(index)] = quadCount;
            Vec3 p(static_cast<float>(x), static_cast<float>(y), 0);
            _tileToNodeTransform.transformPoint(&p);
            const float z = static_cast<float>(vertexZForTile(x, y));
            // A count of the tiles at this z for now; the loop after the quads turns it into a
            // start.
            ++_indicesVertexZOffsets[truncateToInt32(z)];

            V3F_C4B_T2F_Quad& quad = _totalQuads[static_cast<size_t>(quadCount)];
            // A turned tile fills a cell of its height by its width.
            const TileFlips flips = TileFlips::of(value);
            // A turned tile of 32 by 48 becomes 48 wide and 32 high, still growing up and right
            // from the cell's bottom left corner.
            const float cellWidth = flips.turned ? tileSize.height : tileSize.width;
            const float cellHeight = flips.turned ? tileSize.width : tileSize.height;
            quad.bl.vertices = Vec3(p.x, p.y, z);
            quad.br.vertices = Vec3(p.x + cellWidth, p.y, z);
            quad.tl.vertices = Vec3(p.x, p.y + cellHeight, z);
            quad.tr.vertices = Vec3(p.x + cellWidth, p.y + cellHeight, z);
            const Color4B white(255, 255, 255, 255);
            quad.bl.colors = quad.br.colors = quad.tl.colors = quad.tr.colors = white;

            // The picture's rows run down from the rectangle's origin.
            const Rect rect = _tileSet->getRectForGID(value);
            // An origin of 64 and a width of 32 in an image 256 wide give 0.25 and 0.375. The
            // tests avoid a division by zero.
            const float leftU = textureSize.width > 0 ? rect.origin.x / textureSize.width : 0;
            const float rightU = textureSize.width > 0 ? leftU + rect.size.width / textureSize.width : 0;
            const float topV = textureSize.height > 0 ? rect.origin.y / textureSize.height : 0;
            const float bottomV = textureSize.height > 0 ? topV + rect.size.height / textureSize.height : 0;
            // Flips are done in the texture coordinates: a corner of the cell asks which corner of
            // the picture it shows.
            const auto texCoordsAt = [&](TileCorner cellCorner) {
                switch (flips.pictureCornerAt(cellCorner)) {
                    case TileCorner::BottomLeft:
                        return Tex2F{leftU, bottomV};
                    case TileCorner::BottomRight:
                        return Tex2F{rightU, bottomV};
                    case TileCorner::TopLeft:
                        return Tex2F{leftU, topV};
                    case TileCorner::TopRight:
                        break;
                }
                return Tex2F{rightU, topV};
            };
            quad.bl.texCoords = texCoordsAt(TileCorner::BottomLeft);
            quad.br.texCoords = texCoordsAt(TileCorner::BottomRight);
            quad.tl.texCoords = texCoordsAt(TileCorner::TopLeft);
            quad.tr.texCoords = texCoordsAt(TileCorner::TopRight);
            ++quadCount;
        }
    }
    // A running sum: counts of 4, 2 and 5 become starts of 0, 4 and 6. A z thus owns a range of
    // index slots with room for its tiles, however many of them are in view.
    int offset = 0;
    for (auto& entry : _indicesVertexZOffsets) {
        const int count = entry.second;
        entry.second = offset;
        offset += count;
    }
    // Reads _totalQuads, so it must come before they are emptied below.
    uploadVertices();
    // The vertex buffer holds the quads now, and the next change of the cells
    // builds them all again: keeping a copy would cost a third of the layer.
    std::vector<V3F_C4B_T2F_Quad>().swap(_totalQuads);
    _quadsDirty = false;
}

// Finds the tiles that the rectangle touches and packs their indices at the front of the range of
// their z. It needs the tables of rebuildQuads, and leaves in _indicesVertexZNumber how many tiles
// of a z are in view.
void TMXLayer::cullTiles(const Rect& visibleRect) {
    const float scale = Director::getInstance()->getContentScaleFactor();
    Rect rect(visibleRect.origin, Size(visibleRect.size.width * scale, visibleRect.size.height * scale));
    const Mat4 nodeToTile = _tileToNodeTransform.getInversed();
    rect = RectApplyTransform(rect, nodeToTile);
    // Tile y falls as node y rises, and a tile's position is its bottom edge. In an ortho layer
    // the middle of row 3 maps back to 2.5; adding 1 before the floor gives 3. Without it the
    // range would sit one row too high.
    rect.origin.y += 1;
    // The sizes are widened before the origins are floored, as they need the exact origin. An
    // origin of 1.5 and a width of 3 give ceil(4.5) - 1 = 4, which covers columns 1 to 4.
    rect.size.width = std::ceil(rect.origin.x + rect.size.width) - std::floor(rect.origin.x);
    rect.size.height = std::ceil(rect.origin.y + rect.size.height) - std::floor(rect.origin.y);
    rect.origin.x = std::floor(rect.origin.x);
    rect.origin.y = std::floor(rect.origin.y);

    int overX = 0;
    int overY = 0;
    const Size tileSize(_tileSet->_tileSize.width / scale, _tileSet->_tileSize.height / scale);
    // A tile may be larger than its grid cell and reach into view from outside the range. The
    // longer side counts for both axes, which covers turned tiles too.
    const float largest = std::max(tileSize.width, tileSize.height);
    const Size grid(_mapTileSize.width / scale, _mapTileSize.height / scale);
    if (_layerOrientation == TMXOrientationOrtho) {
        // A tile of 64 on a grid of 32 adds 2 - 1 = 1 cell at both ends of the range; a tile that
        // fits its cell adds none.
        overX = std::max(0, saturateToInt32(std::ceil(largest / grid.width) - 1));
        overY = std::max(0, saturateToInt32(std::ceil(largest / grid.height) - 1));
    } else if (_layerOrientation == TMXOrientationIso) {
        // The excess over the grid cell is taken into tile space, and its extent there in whole
        // tiles is the margin.
        Rect over(0, 0, std::max(0.0f, largest - grid.width), std::max(0.0f, largest - grid.height));
        over = RectApplyTransform(over, nodeToTile);
        overX = saturateToInt32(std::ceil(over.origin.x + over.size.width) - std::floor(over.origin.x));
        overY = saturateToInt32(std::ceil(over.origin.y + over.size.height) - std::floor(over.origin.y));
    }

    _indicesVertexZNumber.clear();
    // Serves as a write position first, starting at the first slot of the range of its z.
    for (const auto& entry : _indicesVertexZOffsets) _indicesVertexZNumber[entry.first] = entry.second;
    const int width = saturateToInt32(_layerSize.width);
    const int height = saturateToInt32(_layerSize.height);
    const int yBegin = saturateToInt32(std::max(0.0f, rect.origin.y - static_cast<float>(overY)));
    const int yEnd = saturateToInt32(std::min(_layerSize.height, rect.origin.y + rect.size.height + overY));
    const int xBegin = saturateToInt32(std::max(0.0f, rect.origin.x - static_cast<float>(overX)));
    const int xEnd = saturateToInt32(std::min(_layerSize.width, rect.origin.x + rect.size.width + overX));
    for (int y = yBegin; y < yEnd && y < height; ++y) {
        for (int x = xBegin; x < xEnd && x < width; ++x) {
            const int64_t index = x + int64_t{y} * width;
            // The size test comes first because it also keeps the read of _tiles within the cells
            // held.
            if (static_cast<uint64_t>(index) >= _tileToQuadIndex.size() || _tiles[index] == 0) continue;
            const int quad = _tileToQuadIndex[static_cast<size_t>(index)];
            if (quad < 0) continue;
            const int z = vertexZForTile(x, y);
            // Takes the next free slot of this z and moves the position on.
            const int slot = _indicesVertexZNumber[z]++;
            uint32_t* out = &_indices[static_cast<size_t>(slot) * 6];
            // A quad has four vertices: quad 5 gives 20, 21, 22 and 23, 22, 21, two triangles that
            // share the edge between 21 and 22.
            const auto base = static_cast<uint32_t>(quad) * 4;
            out[0] = base;
            out[1] = base + 1;
            out[2] = base + 2;
            out[3] = base + 3;
            out[4] = base + 2;
            out[5] = base + 1;
        }
    }
    // Turns the write positions into counts: a start of 4 and a position of 7 mean 3 tiles. A z
    // with none is erased, by which refreshPrimitives knows that nothing of it is in view.
    for (auto it = _indicesVertexZNumber.begin(); it != _indicesVertexZNumber.end();) {
        it->second -= _indicesVertexZOffsets[it->first];
        it = it->second == 0 ? _indicesVertexZNumber.erase(it) : std::next(it);
    }
}

void TMXLayer::uploadVertices() {
    GL::bindVAO(0);
    if (_totalQuads.empty()) return;
    const int vertices = static_cast<int>(_totalQuads.size() * 4);
    if (_vertexBuffer == nullptr || _vertexBuffer->getVertexNumber() < vertices) {
        // A buffer sized for the cells: rebuilt only if a layer grows.
        if (_vertexBuffer != nullptr) _vertexBuffer->release();
        if (_vData != nullptr) _vData->release();
        // Cleared so that a failure to create the buffer leaves null, which refreshPrimitives
        // tests, and not a released object.
        _vData = nullptr;
        _vertexBuffer = VertexBuffer::create(sizeof(V3F_C4B_T2F), vertices, GL_STATIC_DRAW);
        if (_vertexBuffer == nullptr) return;
        _vertexBuffer->retain();
        _vData = VertexData::create();
        _vData->retain();
        // The offsets follow the vertex layout: three floats of position fill bytes 0 to 11, four
        // bytes of colour 12 to 15, and two floats of texture coordinates start at 16.
        VertexStreamAttribute position{false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3};
        VertexStreamAttribute colour{true, 12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4};
        VertexStreamAttribute texture{false, 16, GLProgram::VERTEX_ATTRIB_TEX_COORD, GL_FLOAT, 2};
        _vData->setStream(_vertexBuffer, position);
        _vData->setStream(_vertexBuffer, colour);
        _vData->setStream(_vertexBuffer, texture);
        // The primitives were made with the old vertex data, so they go with it. refreshPrimitives
        // makes new ones for what is in view.
        for (auto& entry : _primitives) entry.second->release();
        _primitives.clear();
    }
    _vertexBuffer->updateVertices(_totalQuads.data(), vertices, 0);
}

void TMXLayer::uploadIndices() {
    // In OpenGL the index buffer binding belongs to the bound vertex array object, so with one
    // bound, filling this buffer would change that object.
    GL::bindVAO(0);
    if (_indices.empty()) return;
    // The full list is sent, though only the front of a z range is current after culling. The
    // counts in the primitives keep the rest from being drawn.
    const int count = static_cast<int>(_indices.size());
    if (_indexBuffer == nullptr || _indexBuffer->getIndexNumber() < count) {
        if (_indexBuffer != nullptr) _indexBuffer->release();
        // 32-bit indices: 16 bits would wrap beyond 16,384 quads.
        _indexBuffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, count, GL_STATIC_DRAW);
        if (_indexBuffer == nullptr) return;
        _indexBuffer->retain();
        for (auto& entry : _primitives) entry.second->release();
        _primitives.clear();
    }
    _indexBuffer->updateIndices(_indices.data(), count, 0);
}

void TMXLayer::refreshPrimitives() {
    if (_vData == nullptr || _indexBuffer == nullptr) return;
    for (auto& entry : _primitives) {
        // A vertex z with nothing in view draws nothing, not an old range.
        if (_indicesVertexZNumber.count(entry.first) == 0) entry.second->setCount(0);
    }
    for (const auto& entry : _indicesVertexZNumber) {
        const int start = _indicesVertexZOffsets[entry.first];
        auto found = _primitives.find(entry.first);
        Primitive* primitive = found != _primitives.end() ? found->second : nullptr;
        if (primitive == nullptr) {
            primitive = Primitive::create(_vData, _indexBuffer, GL_TRIANGLES);
            if (primitive == nullptr) continue;
            primitive->retain();
            _primitives[entry.first] = primitive;
        }
        // A tile has 6 indices: 3 tiles from slot 4 on give a count of 18 and a start of 24.
        primitive->setCount(entry.second * 6);
        primitive->setStart(start * 6);
    }
}

Primitive* TMXLayer::getPrimitive(int vertexZ) const {
    const auto found = _primitives.find(vertexZ);
    return found == _primitives.end() ? nullptr : found->second;
}

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // A layer made by "new" and never initialised has nothing to draw.
    if (_tileSet == nullptr || _texture == nullptr || _tiles == nullptr) return;
    // Must precede the culling, which reads the quad table and the starts made here.
    rebuildQuads();
    const Camera* camera = Camera::getVisitingCamera();
    // The last culling is reused only for the default camera with an unchanged view. One view
    // matrix is remembered, so another camera culls at each of its draws.
    bool viewChanged = flags != 0 || _dirty || camera == nullptr || camera != Camera::getDefaultCamera();
    if (camera != nullptr && !viewChanged) {
        viewChanged = std::memcmp(camera->getViewProjectionMatrix().m, _lastViewProjection.m, sizeof(float) * 16) != 0;
    }
    if (viewChanged) {
        if (camera != nullptr) _lastViewProjection = camera->getViewProjectionMatrix();
        const Rect view = worldRectSeenBy(camera);
        // The view is in world space; the inverse transform brings it into node space, where the
        // tile matrix applies.
        cullTiles(RectApplyTransform(view, transform.getInversed()));
        uploadIndices();
        refreshPrimitives();
        _dirty = false;
    }
    while (_renderCommands.size() < _primitives.size()) _renderCommands.push_back(std::make_unique<PrimitiveCommand>());
    const BlendFunc blend =
        _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    size_t next = 0;
    for (const auto& entry : _primitives) {
        if (entry.second->getCount() <= 0) continue;
        // The renderer gets a pointer to the command. Holding it by unique_ptr keeps its address
        // when the vector grows.
        PrimitiveCommand& command = *_renderCommands[next++];
        command.init(static_cast<float>(entry.first), _texture->getName(), getGLProgramState(), blend, entry.second,
                     _modelViewTransform, flags);
        renderer->addCommand(&command);
    }
}

Rect TMXLayer::tileRect(uint32_t gid) const {
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Rect rect = _tileSet->getRectForGID(gid);
    return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

int TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) {
        if (flags != nullptr) *flags = 0;
        return 0;
    }
    uint32_t value = _tiles[index];
    // An empty cell may belong to a sprite made by getTileAt. Without this lookup such a tile
    // would read as gid 0.
    if (value == 0) {
        const auto found = _spriteContainer.find(index);
        if (found != _spriteContainer.end()) value = found->second.second;
    }
    if (flags != nullptr) *flags = value & kTMXFlippedAll;
    return static_cast<int>(value & kTMXFlippedMask);
}

// Stores the value with its flip flags. The index is not checked, so it must come from cellIndex.
// An unchanged value returns early and saves building the quads again.
void TMXLayer::setTileGIDByIndex(int index, uint32_t gid) {
    if (_tiles[index] == gid) return;
    _tiles[index] = gid;
    _quadsDirty = true;
    _dirty = true;
}

// Hands out a tile as a child Sprite, made on the first request; later calls give the same one
// while its entry remains. The result is null for an empty cell or one outside the layer.
Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) return nullptr;
    const int gid = getTileGIDAt(tileCoordinate);
    if (gid == 0) return nullptr;
    const auto found = _spriteContainer.find(index);
    if (found != _spriteContainer.end()) return found->second.first;
    Sprite* tile = Sprite::createWithTexture(_texture, tileRect(static_cast<uint32_t>(gid)), false);
    // Nothing has changed up to here, so if this fails the quad goes on showing the tile.
    if (tile == nullptr) return nullptr;
    const Vec2 position = getPositionAt(tileCoordinate);
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setPosition(position);
    tile->setPositionZ(
        static_cast<float>(vertexZForTile(truncateToInt32(tileCoordinate.x), truncateToInt32(tileCoordinate.y))));
    tile->setOpacity(getOpacity());
    tile->setTag(index);
    // The cell index is order and tag at once; forgetTileSprite uses the tag to find the entry.
    addChild(tile, index, index);
    // Keeps the gid that is about to leave _tiles, so that getTileGIDAt still reports it.
    _spriteContainer[index] = {tile, static_cast<uint32_t>(gid)};
    // The sprite draws the cell from now on, not the layer's quad.
    setTileGIDByIndex(index, 0);
    return tile;
}

void TMXLayer::setTileGID(int gid, const Vec2& tileCoordinate) { setTileGID(gid, tileCoordinate, 0); }

// Changes a tile where it lives: in its sprite and container entry if it has one, otherwise in
// _tiles. A gid of 0 removes the tile, and setting what is already there does nothing.
void TMXLayer::setTileGID(int gid, const Vec2& tileCoordinate, uint32_t flags) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) return;
    uint32_t currentFlags = 0;
    const int currentGID = getTileGIDAt(tileCoordinate, &currentFlags);
    if (currentGID == gid && currentFlags == flags) return;
    const uint32_t value = static_cast<uint32_t>(gid) | flags;
    if (gid == 0) {
        removeTileAt(tileCoordinate);
        return;
    }
    const auto found = _spriteContainer.find(index);
    if (currentGID != 0 && found != _spriteContainer.end()) {
        Sprite* sprite = found->second.first;
        const Rect rect = tileRect(value);
        sprite->setTextureRect(rect, false, rect.size);
        reorderChild(sprite, index);
        if (flags != 0) setupTileSprite(sprite, tileCoordinate, value);
        // Stored with the flags, which getTileGIDAt splits off again. The cell in _tiles stays 0.
        found->second.second = value;
    } else {
        setTileGIDByIndex(index, value);
    }
}

void TMXLayer::removeTileAt(const Vec2& tileCoordinate) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0 || getTileGIDAt(tileCoordinate) == 0) return;
    setTileGIDByIndex(index, 0);
    const auto found = _spriteContainer.find(index);
    // The iterator must not be used after this call, since childLeft erases the entry when the
    // sprite leaves.
    if (found != _spriteContainer.end()) removeChild(found->second.first, true);
}

// Looks under the child's tag first and compares the pointer too, since another child may carry
// the same tag. A child that is no tile sprite changes nothing.
void TMXLayer::forgetTileSprite(const Node* child) {
    auto found = _spriteContainer.find(child->getTag());
    if (found == _spriteContainer.end() || found->second.first != child) {
        // A script may have given the sprite another tag.
        found = std::find_if(_spriteContainer.begin(), _spriteContainer.end(),
                             [child](const auto& entry) { return entry.second.first == child; });
    }
    if (found != _spriteContainer.end()) _spriteContainer.erase(found);
}

void TMXLayer::childLeft(Node* child, const Vector<Node*>& list) {
    // Runs before the base class, while the child is still there to give its tag.
    forgetTileSprite(child);
    Node::childLeft(child, list);
}

// The gid comes with its flip flags, as setTileGID passes them, and orienting comes last, from the
// corner of the cell.
void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid) {
    if (sprite == nullptr) return;
    sprite->setPositionZ(static_cast<float>(vertexZForTile(truncateToInt32(pos.x), truncateToInt32(pos.y))));
    sprite->setOpacity(getOpacity());
    orientTileSprite(sprite, getPositionAt(pos), gid);
}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    return found == _properties.end() ? Value() : found->second;
}

// The size printed is that of a map tile in pixels, not of the layer. A longer text would be cut
// to the buffer.
std::string TMXLayer::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<FastTMXLayer | tag = %d, size = %d,%d>", _tag,
                  truncateToInt32(_mapTileSize.width), truncateToInt32(_mapTileSize.height));
    return text;
}

}  // namespace stage2d::experimental
