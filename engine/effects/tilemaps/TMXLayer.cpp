/*
 * Draws a tile layer as one batch of quads in a texture atlas, beside a cell array that says which
 * tile each cell holds. Set-up appends one quad per tile and records its draw order in
 * _atlasIndexArray, at the quad's own atlas index; as that array is sorted, a cell's quad is found
 * by binary search. Inserting or removing a tile shifts the orders, the quads and the child
 * sprites' indices together. A single reused sprite writes the plain quads, while getTileAt turns
 * a cell into a child sprite that takes over its quad. Initialization comes first, then
 * setupTiles, then edits and drawing.
 */
#include "effects/tilemaps/TMXLayer.h"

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
#include "foundation/base/ScopedRetain.h"
#include "foundation/math/AffineTransform.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    auto* layer = new (std::nothrow) TMXLayer();
    return autoreleasedOrNull(layer, layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo));
}

// The cells are released with free, so an array handed to setTiles must come from malloc, like the
// one from copyLayerCells.
TMXLayer::~TMXLayer() {
    if (_tileSet != nullptr) _tileSet->release();
    if (_reusedTile != nullptr) _reusedTile->release();
    std::free(_tiles);
}

// The cells are copied before the texture is loaded, so a record that cannot be copied fails
// early. On a later false return the copy stays in _tiles and the destructor frees it.
bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (tilesetInfo == nullptr || layerInfo == nullptr || mapInfo == nullptr) return false;
    _tiles = copyLayerCells(*layerInfo, _tileCount);
    if (_tiles == nullptr) return false;
    const Size size = layerInfo->_layerSize;
    // The first capacity guesses that about a third of the cells hold tiles: a 100 by 100 layer
    // starts with 3501 quads. setupTiles enlarges the atlas when the real count is higher.
    const ssize_t capacity = std::min(static_cast<ssize_t>(saturateToInt64(0.35f * size.width * size.height + 1)),
                                      TextureAtlas::kMaxCapacity);
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(tilesetInfo->_sourceImage);
    if (texture == nullptr || !SpriteBatchNode::initWithTexture(texture, capacity)) return false;
    // Every tile of the layer is a quad of the atlas, however many: set-up
    // sizes it to the tiles, and a tile sprite is then always an ordinary child.
    static_assert(kMaxLayerCells <= TextureAtlas::kMaxAllowedCapacity);
    _textureAtlas->setMaxCapacity(kMaxLayerCells);

    _layerName = layerInfo->_name;
    _layerSize = size;
    _opacity = layerInfo->_opacity;
    _properties = layerInfo->getProperties();
    _contentScaleFactor = Director::getInstance()->getContentScaleFactor();
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();

    // calculateLayerOffset reads the tile size, orientation, stagger settings and side length, so
    // these must be filled in before this call. Its result is in pixels, hence the division by the
    // scale factor.
    const Vec2 offset = calculateLayerOffset(layerInfo->_offset);
    setPosition(offset.x / _contentScaleFactor, offset.y / _contentScaleFactor);
    _atlasIndexArray.clear();

    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    Size pixels;
    if (_layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X) {
        // Each pair of columns takes one tile width plus one side length, and an odd last column
        // adds a full tile width. With 5 columns, w 20 and side length 10 this gives 20 + 2 * 30 =
        // 80. The extra half tile in height leaves room for the shifted columns.
        pixels.width = static_cast<float>(truncateToInt32(size.width) % 2) * w +
                       static_cast<float>(truncateToInt32(size.width * 0.5f)) * (w + _hexSideLength);
        pixels.height = static_cast<float>((size.height + 0.5) * h);
    } else if (_layerOrientation == TMXOrientationHex) {
        pixels.width = static_cast<float>((size.width + 0.5) * w);
        pixels.height = static_cast<float>(truncateToInt32(size.height) % 2) * h +
                        static_cast<float>(truncateToInt32(size.height * 0.5f)) * (h + _hexSideLength);
    } else {
        pixels = Size(size.width * w, size.height * h);
    }
    setContentSize(Size(pixels.width / _contentScaleFactor, pixels.height / _contentScaleFactor));
    _useAutomaticVertexZ = false;
    _vertexZvalue = 0;
    return true;
}

void TMXLayer::setTileSet(TMXTilesetInfo* info) {
    // Retaining the new tile set before releasing the old one keeps it alive when both are the
    // same object.
    if (info != nullptr) info->retain();
    if (_tileSet != nullptr) _tileSet->release();
    _tileSet = info;
}

// Turns a layer offset counted in cells into pixels. Rows count downwards while node y grows
// upwards, so y is negated: with 32 by 32 orthogonal tiles, an offset of (2, 3) becomes (64, -96).
Vec2 TMXLayer::calculateLayerOffset(const Vec2& offset) {
    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    const float s = static_cast<float>(_hexSideLength);
    switch (_layerOrientation) {
        case TMXOrientationOrtho:
            return Vec2(offset.x * w, -offset.y * h);
        case TMXOrientationIso:
            // With 64 by 32 tiles, an offset of (2, 1) becomes (32, -48): one step in x goes right
            // and down by half a tile, one in y goes left and down.
            return Vec2((w / 2) * (offset.x - offset.y), (h / 2) * (-offset.x - offset.y));
        case TMXOrientationHex:
            if (_staggerAxis == TMXStaggerAxis_X) {
                const float d =
                    _staggerIndex == TMXStaggerIndex_Odd ? static_cast<float>(truncateToInt32(0.5f * h)) : 0;
                return Vec2(offset.x * (w - (w - s) * 0.5f), -(offset.y * h) + d);
            } else {
                const float d =
                    _staggerIndex == TMXStaggerIndex_Even ? static_cast<float>(truncateToInt32(0.5f * w)) : 0;
                return Vec2(offset.x * w + d, -(offset.y * (h - (w - s) * 0.5f)));
            }
        case TMXOrientationStaggered: {
            // In C++ -3 % 2 is -1, so the absolute value is taken first to let negative odd
            // offsets get the half-tile shift too.
            const float shift = (truncateToInt32(std::fabs(offset.y)) % 2 == 1) ? w * 0.5f : 0.0f;
            return Vec2(offset.x * w + shift, -h * 0.5f * offset.y);
        }
        default:
            return Vec2::ZERO;
    }
}

// The common gate of the cell operations: a negative result makes them do nothing or report an
// empty cell, as they do once releaseMap has dropped the cells. _tileCount goes along with the
// size because setLayerSize can change the size without touching the array.
int TMXLayer::cellIndex(const Vec2& tileCoordinate) const {
    if (_tiles == nullptr || _tileSet == nullptr || _textureAtlas == nullptr) return -1;
    return layerCellIndex(tileCoordinate, _layerSize, _tileCount);
}

void TMXLayer::setLayerSize(const Size& size) {
    if (!acceptsLayerSize(size)) return;
    _layerSize = size;
}

// Takes ownership of the array and frees the previous one. Passing the current array returns
// early, as freeing it would leave _tiles dangling; the count is then ignored as well. Quads
// already in the atlas are not rebuilt.
void TMXLayer::setTiles(uint32_t* tiles, size_t count) {
    if (tiles == _tiles) return;
    std::free(_tiles);
    _tiles = tiles;
    _tileCount = tiles != nullptr ? count : 0;
}

// The order a cell's quad takes in the atlas. Hexagonal stagger-x layers draw
// the columns of one parity first; every operation uses this same order so
// that the quads set-up wrote are found again.
static int drawOrderForTile(const Vec2& pos, const Size& layerSize, int orientation, int staggerAxis,
                            int staggerIndex) {
    const float c = layerSize.width;
    if (orientation == TMXOrientationHex && staggerAxis == TMXStaggerAxis_X) {
        const int x = truncateToInt32(pos.x);
        // With 5 columns and odd stagger, columns 0, 2, 4 get orders 0, 1, 2, and columns 1 and 3
        // get 3.5 and 4.5, truncated to 3 and 4. With even stagger, columns 1 and 3 come first as
        // 0 and 1, then 0, 2, 4 as 2, 3, 4.
        float order = pos.x * 0.5f;
        if (staggerIndex == TMXStaggerIndex_Odd) {
            if (x % 2 == 1) order += std::ceil(0.5f * c);
        } else if (x % 2 == 0) {
            order += std::floor(0.5f * c);
        }
        return truncateToInt32(order + pos.y * c);
    }
    // In the other layouts the order is simply the row-major cell index.
    return truncateToInt32(pos.y * c + pos.x);
}

// Visits the cells in ascending draw order, which lets appendTile add to the end of the sorted
// order array without searching. Nothing is cleared beforehand, so a second run would append the
// tiles again and break the sorting.
void TMXLayer::setupTiles() {
    if (_tiles == nullptr || _textureAtlas == nullptr || _tileSet == nullptr) return;
    Texture2D* texture = _textureAtlas->getTexture();
    _tileSet->_imageSize = texture->getContentSizeInPixels();
    // Nearest filtering keeps the neighbours of a tile in the image from bleeding into its edges.
    texture->setAliasTexParameters();
    // This has to precede the first appendTile, since setupTileSprite takes each tile's vertex z
    // from the values set here.
    applyInternalProperties();

    // One allocation for the quads of all the tiles, not a growth (and a copy
    // to GL) every third more.
    const auto firstGid = static_cast<uint32_t>(_tileSet->_firstGid);
    // Counts by the same test appendTile applies: a nonzero cell whose GID, with the flip bits
    // masked off, is not below the first GID of the tile set.
    const auto tiles = static_cast<ssize_t>(std::count_if(_tiles, _tiles + _tileCount, [firstGid](uint32_t cell) {
        return cell != 0 && (cell & kTMXFlippedMask) >= firstGid;
    }));
    if (tiles > _textureAtlas->getCapacity()) _textureAtlas->resizeCapacity(tiles);
    _atlasIndexArray.reserve(static_cast<size_t>(tiles));

    const int width = saturateToInt32(_layerSize.width);
    const int height = saturateToInt32(_layerSize.height);
    const bool hexX = _layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int newX = x;
            // Columns of one parity first: the draw order of the stagger.
            if (hexX) {
                // The inverse of drawOrderForTile within a row. For width 5, even stagger visits
                // columns 1, 3, 0, 2, 4 and odd stagger visits 0, 2, 4, 1, 3.
                if (_staggerIndex == TMXStaggerIndex_Even) {
                    const int half = width / 2;
                    newX = x < half ? 2 * x + 1 : 2 * (x - half);
                } else {
                    newX = x < width * 0.5f ? 2 * x : (x - (width + 1) / 2) * 2 + 1;
                }
            }
            // The index is computed in 64 bits so that a large row times the width cannot
            // overflow, and cells past the end of the array are skipped when the layer size
            // exceeds what the array holds.
            const int64_t index = int64_t{y} * width + newX;
            if (newX < 0 || newX >= width || static_cast<uint64_t>(index) >= _tileCount) continue;
            const uint32_t gid = _tiles[index];
            if (gid == 0) continue;
            appendTile(gid, Vec2(static_cast<float>(newX), static_cast<float>(y)));
        }
    }
}

// Reads the depth settings from the layer's properties: "automatic" gives each tile a vertex z
// from its cell, any other value is one fixed z for the whole layer. Without the property both
// members keep their values.
void TMXLayer::applyInternalProperties() {
    const auto found = _properties.find("cc_vertexz");
    if (found == _properties.end()) return;
    if (found->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        const auto alpha = _properties.find("cc_alpha_func");
        const float alphaValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
        // Once tiles differ in depth, transparent texels would still write depth and hide tiles
        // behind them; an alpha test discards such fragments. Without cc_alpha_func the threshold
        // is 0.
        GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(
            GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, getTexture());
        if (state != nullptr) {
            setGLProgramState(state);
            state->setUniformFloat("CC_alpha_value", alphaValue);
        }
    } else {
        _vertexZvalue = found->second.asInt();
    }
}

// Converts the tile's rectangle in the image from pixels to points. The value may still carry flip
// bits, since appendTile passes the cell unmasked.
Rect TMXLayer::tileRect(uint32_t gid) const {
    Rect rect = _tileSet->getRectForGID(gid);
    return Rect(rect.origin.x / _contentScaleFactor, rect.origin.y / _contentScaleFactor,
                rect.size.width / _contentScaleFactor, rect.size.height / _contentScaleFactor);
}

// Adds a quad at the end of the atlas, which is right only while tiles arrive in ascending draw
// order, as in setupTiles. The returned sprite is the shared one and takes on another tile at the
// next call, so it must not be kept.
Sprite* TMXLayer::appendTile(uint32_t gid, const Vec2& pos) {
    if (gid == 0 || (gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) return nullptr;
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    if (!makeAtlasRoom()) return nullptr;
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return nullptr;
    setupTileSprite(tile, pos, gid);
    const ssize_t index = static_cast<ssize_t>(_atlasIndexArray.size());
    const ssize_t before = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, index);
    // The quad count tells whether the insertion took place. Recording the order only afterwards
    // keeps _atlasIndexArray the same length as the atlas, on which each lookup depends.
    if (_textureAtlas->getTotalQuads() == before) return nullptr;  // the atlas could not grow
    _atlasIndexArray.push_back(order);
    return tile;
}

// Adds a tile to an empty cell at its sorted place. The cell is written last, so a failure on the
// way leaves it empty and without a quad.
Sprite* TMXLayer::insertTile(uint32_t gid, const Vec2& pos) {
    if (gid == 0 || (gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) return nullptr;
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    if (!makeAtlasRoom()) return nullptr;
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return nullptr;
    setupTileSprite(tile, pos, gid);
    // With orders 0, 1, 4 present, a new order 2 lands at index 2, and the quad of order 4 moves
    // to index 3.
    const auto at = std::upper_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), order);
    const ssize_t index = at - _atlasIndexArray.begin();
    const ssize_t before = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, index);
    if (_textureAtlas->getTotalQuads() == before) return nullptr;
    _atlasIndexArray.insert(_atlasIndexArray.begin() + index, order);
    // Child sprites whose quads were pushed back must follow them, or they would write over a
    // neighbour's quad at their next update. The reused tile is no child and is left out.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getAtlasIndex() >= index) {
            sprite->setAtlasIndex(sprite->getAtlasIndex() + 1);
        }
    }
    _tiles[cellIndex(pos)] = gid;
    return tile;
}

// Rewrites the quad of an occupied cell in place, so no orders or indices move. A cell without a
// quad is left as it is, its value included.
void TMXLayer::updateTile(uint32_t gid, const Vec2& pos) {
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t index = atlasIndexForOrder(order);
    if (index < 0) return;
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return;
    setupTileSprite(tile, pos, gid);
    // The index and the dirty flag must be set before updateTransform, which writes the sprite's
    // quad into the atlas at that index.
    tile->setAtlasIndex(index);
    tile->setDirty(true);
    tile->updateTransform();
    _tiles[cellIndex(pos)] = gid;
}

// Returns one sprite, created on first use and retained until the destructor, that serves as a pen
// for writing quads. This avoids creating a sprite for each tile.
Sprite* TMXLayer::reuseTileSprite(const Rect& rect) {
    if (_reusedTile == nullptr) {
        _reusedTile = Sprite::createWithTexture(_textureAtlas->getTexture(), rect, false);
        if (_reusedTile == nullptr) return nullptr;
        _reusedTile->setBatchNode(this);
        _reusedTile->retain();
    } else {
        // The sprite may still carry the atlas index of an earlier tile, so it is out of the batch
        // while its rectangle changes.
        _reusedTile->setBatchNode(nullptr);
        _reusedTile->setTextureRect(rect, false, rect.size);
        _reusedTile->setBatchNode(this);
    }
    return _reusedTile;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid) {
    if (sprite == nullptr) return;
    sprite->setPositionZ(static_cast<float>(vertexZForTile(pos)));
    sprite->setOpacity(_opacity);
    orientTileSprite(sprite, getPositionAt(pos), gid);
}

// Relies on the order array being sorted and free of gaps against the atlas. With orders 0, 3, 7,
// order 3 gives index 1 and order 4 gives -1.
ssize_t TMXLayer::atlasIndexForOrder(int order) const {
    const auto at = std::lower_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), order);
    if (at == _atlasIndexArray.end() || *at != order) return -1;
    return at - _atlasIndexArray.begin();
}

bool TMXLayer::makeAtlasRoom() {
    const ssize_t capacity = _textureAtlas->getCapacity();
    if (_textureAtlas->getTotalQuads() < capacity) return true;
    // By a third, as a batch node grows, up to what the atlas allows.
    const ssize_t grown = std::min((capacity + 1) * 4 / 3, _textureAtlas->getMaxCapacity());
    return grown > capacity && _textureAtlas->resizeCapacity(grown);
}

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_textureAtlas == nullptr || _textureAtlas->getTotalQuads() == 0) return;
    // Child sprites write their moved quads into the atlas before the command that draws it is
    // queued.
    for (Node* child : _children) child->updateTransform();
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    // Up to one run of indices the whole atlas is one draw, cheaper than
    // finding the cells on screen; past it only those are drawn, so that a
    // frame costs what the view shows, not what the layer holds.
    if (_textureAtlas->getTotalQuads() > TextureAtlas::kMaxCapacity && collectVisibleRanges(transform)) {
        // The command receives the address of the ranges and runs after this method has returned,
        // so they live in a member and not in a local variable.
        _batchCommand.setRanges(&_visibleRanges);
    }
    renderer->addCommand(&_batchCommand);
}

// Finds which runs of atlas quads the camera can see. False means that no narrowing is possible
// and the caller draws the whole atlas; true with an empty list means that no quad is in view.
bool TMXLayer::collectVisibleRanges(const Mat4& transform) {
    _visibleRanges.clear();
    const ssize_t total = _textureAtlas->getTotalQuads();
    // Quads are found from cells through their draw orders: without those
    // (after releaseMap), or with vertex z lifting quads off the layer's
    // plane, everything is drawn.
    if (static_cast<ssize_t>(_atlasIndexArray.size()) != total || _useAutomaticVertexZ || _vertexZvalue != 0 ||
        _tileSet == nullptr) {
        return false;
    }
    const int width = saturateToInt32(_layerSize.width);
    const int height = saturateToInt32(_layerSize.height);
    if (width <= 0 || height <= 0) return false;

    // The view in the layer's space, widened to the left and below by the
    // largest tile: a quad reaches up and right of its cell's position.
    Rect view = RectApplyTransform(worldRectSeenBy(Camera::getVisitingCamera()), transform.getInversed());
    const float reach = std::max(_tileSet->_tileSize.width, _tileSet->_tileSize.height) / _contentScaleFactor;
    // Moving the origin alone would pull in the right and top edges too, so the size grows by the
    // same amount. With a reach of 64, a view from 100 to 900 becomes one from 36 to 900.
    view.origin -= Vec2(reach, reach);
    view.size = Size(view.size.width + reach, view.size.height + reach);

    // Positions follow cells through one affine map (staggered and hexagonal
    // rows zigzag half a tile about it: a cell of margin covers that).
    const Vec2 origin = getPositionAt(Vec2::ZERO);
    // Measuring over two cells and halving compares rows or columns of the same parity, so the
    // stagger shift cancels out. For staggered 64 by 32 tiles, alongY comes out as (0, -16).
    const Vec2 alongX = (getPositionAt(Vec2(2, 0)) - origin) * 0.5f;
    const Vec2 alongY = (getPositionAt(Vec2(0, 2)) - origin) * 0.5f;
    const float determinant = alongX.x * alongY.y - alongX.y * alongY.x;
    // Without two independent directions, for instance with a tile size of zero, positions cannot
    // be turned back into cells.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-6f) return false;
    float lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
    for (const Vec2& corner : {view.origin, Vec2(view.getMaxX(), view.getMinY()), Vec2(view.getMinX(), view.getMaxY()),
                               Vec2(view.getMaxX(), view.getMaxY())}) {
        const Vec2 d = corner - origin;
        // Solves d = x * alongX + y * alongY by Cramer's rule. With 32 by 32 orthogonal tiles and
        // 10 rows the origin is (0, 288), so the corner (64, 224) gives d = (64, -64) and cell (2,
        // 2).
        const float x = (d.x * alongY.y - d.y * alongY.x) / determinant;
        const float y = (alongX.x * d.y - alongX.y * d.x) / determinant;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        lowX = std::min(lowX, x);
        highX = std::max(highX, x);
        lowY = std::min(lowY, y);
        highY = std::max(highY, y);
    }
    // Rounding outwards and one more cell each way make up the margin, then the bounds are cut to
    // the layer. A view beside the layer leaves the first bound above the last, and the loop over
    // rows does not run.
    const int firstX = std::max(saturateToInt32(std::floor(lowX)) - 1, 0);
    const int lastX = std::min(saturateToInt32(std::ceil(highX)) + 1, width - 1);
    const int firstY = std::max(saturateToInt32(std::floor(lowY)) - 1, 0);
    const int lastY = std::min(saturateToInt32(std::ceil(highY)) + 1, height - 1);

    // Each row's cells on screen are one run of draw orders (a hexagonal
    // stagger-x row keeps its whole width: its columns are in two runs).
    const bool hexX = _layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X;
    // Joins a range to the previous one when they touch or overlap: 0 to 5 followed by 5 to 8
    // becomes 0 to 8. This needs ranges to arrive by ascending start.
    const auto addRange = [this](ssize_t start, ssize_t end) {
        if (end <= start) return;
        if (!_visibleRanges.empty() && _visibleRanges.back().start + _visibleRanges.back().count >= start) {
            QuadRange& last = _visibleRanges.back();
            last.count = std::max(last.start + last.count, end) - last.start;
        } else {
            _visibleRanges.push_back({start, end - start});
        }
    };
    for (int y = firstY; firstX <= lastX && y <= lastY; ++y) {
        const int64_t row = int64_t{y} * width;
        const int64_t first = hexX ? row : row + firstX;
        const int64_t last = hexX ? row + width - 1 : row + lastX;
        // Empty cells have no entry, so the bounds are searched for, not computed. In a layer 100
        // wide, columns 10 to 20 of row 2 are orders 210 to 220, and the quads found between them
        // may be fewer than 11.
        const auto begin = std::lower_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), first);
        const auto end = std::upper_bound(begin, _atlasIndexArray.end(), last);
        addRange(begin - _atlasIndexArray.begin(), end - _atlasIndexArray.begin());
    }
    // Tile sprites may have moved anywhere: each draws at its place in the
    // order wherever its cell is.
    const size_t rows = _visibleRanges.size();
    for (const Sprite* sprite : _descendants) {
        const ssize_t index = sprite->getAtlasIndex();
        if (index < 0 || index >= total) continue;
        // Only the row ranges are searched, because they are sorted; the single-quad ranges
        // appended behind them are not.
        const auto after = std::upper_bound(_visibleRanges.begin(), _visibleRanges.begin() + rows, index,
                                            [](ssize_t i, const QuadRange& r) { return i < r.start; });
        if (after != _visibleRanges.begin() && index < (after - 1)->start + (after - 1)->count) continue;
        _visibleRanges.push_back({index, 1});
    }
    if (_visibleRanges.size() > rows) {
        // Later quads cover earlier ones, so the ranges must run in atlas order again. Swapping
        // the list out leaves it empty for addRange to refill, which also joins neighbours.
        std::sort(_visibleRanges.begin(), _visibleRanges.end(),
                  [](const QuadRange& a, const QuadRange& b) { return a.start < b.start; });
        std::vector<QuadRange> merged;
        merged.swap(_visibleRanges);
        for (const QuadRange& range : merged) addRange(range.start, range.start + range.count);
    }
    return true;
}

// Automatic z rises towards the bottom of the map, so lower rows lie in front. With 10 rows, row 0
// gets -10 and row 9 gets -1; in a 10 by 10 isometric layer, cell (0, 0) gets -20 and cell (9, 9)
// gets -2.
int TMXLayer::vertexZForTile(const Vec2& pos) const {
    if (!_useAutomaticVertexZ) return _vertexZvalue;
    const float height = _layerSize.height;
    switch (_layerOrientation) {
        case TMXOrientationIso:
            return truncateToInt32(-(static_cast<float>(truncateToInt32(_layerSize.width + height)) - (pos.x + pos.y)));
        case TMXOrientationOrtho:
        case TMXOrientationHex:
        case TMXOrientationStaggered:
            return truncateToInt32(-(height - pos.y));
        default:
            return 0;
    }
}

// The position helpers work in pixels; the division here turns their result into points. An
// unknown orientation puts each cell at the origin.
Vec2 TMXLayer::getPositionAt(const Vec2& pos) {
    Vec2 result;
    switch (_layerOrientation) {
        case TMXOrientationOrtho:
            result = positionForOrthoAt(pos);
            break;
        case TMXOrientationIso:
            result = positionForIsoAt(pos);
            break;
        case TMXOrientationHex:
            result = positionForHexAt(pos);
            break;
        case TMXOrientationStaggered:
            result = positionForStaggeredAt(pos);
            break;
        default:
            break;
    }
    return Vec2(result.x / _contentScaleFactor, result.y / _contentScaleFactor);
}

// Row 0 is the top row, and the position is the lower left corner of the cell. With 10 rows of
// height 32, row 0 lies at y 288 and row 9 at 0.
Vec2 TMXLayer::positionForOrthoAt(const Vec2& pos) const {
    return Vec2(pos.x * _mapTileSize.width, (_layerSize.height - pos.y - 1) * _mapTileSize.height);
}

// In a 10 by 10 layer of 64 by 32 tiles, cell (0, 0) lies at (288, 288), cell (9, 9) at (288, 0)
// and cell (0, 9) at x 0.
Vec2 TMXLayer::positionForIsoAt(const Vec2& pos) const {
    return Vec2(_mapTileSize.width / 2 * (_layerSize.width + pos.x - pos.y - 1),
                _mapTileSize.height / 2 * ((_layerSize.height * 2 - pos.x - pos.y) - 2));
}

Vec2 TMXLayer::positionForHexAt(const Vec2& pos) const {
    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    const float s = static_cast<float>(_hexSideLength);
    const Vec2 offset = _tileSet != nullptr ? _tileSet->_tileOffset : Vec2::ZERO;
    if (_staggerAxis == TMXStaggerAxis_X) {
        // Columns are (w + s) / 2 apart, for example 15 with w 20 and s 10, and odd ones move half
        // a tile up or down depending on the stagger index.
        float d = 0;
        if (truncateToInt32(pos.x) % 2 == 1) d = _staggerIndex == TMXStaggerIndex_Even ? 0.5f * h : -0.5f * h;
        return Vec2(offset.x + pos.x * (w - (w - s) * 0.5f), h * (_layerSize.height - pos.y - 1) + d - offset.y);
    }
    // Here the rows interlock instead: they are (h + s) / 2 apart, 21 with h 28 and s 14, and odd
    // rows move half a tile sideways.
    float d = 0;
    if (truncateToInt32(pos.y) % 2 == 1) d = _staggerIndex == TMXStaggerIndex_Even ? -0.5f * w : 0.5f * w;
    return Vec2(offset.x + pos.x * w + d, (h - (h - s) * 0.5f) * (_layerSize.height - pos.y - 1) - offset.y);
}

Vec2 TMXLayer::positionForStaggeredAt(const Vec2& pos) const {
    // Rows are half a tile apart, and odd rows move half a tile to the right. With 64 by 32 tiles
    // and 10 rows, cell (1, 3) lies at (96, 96).
    const float shift = truncateToInt32(pos.y) % 2 == 1 ? _mapTileSize.width * 0.5f : 0.0f;
    return Vec2(pos.x * _mapTileSize.width + shift, (_layerSize.height - pos.y - 1) * _mapTileSize.height * 0.5f);
}

// Splits the stored value into the GID and its flip bits. A coordinate outside the layer reads
// like an empty cell: GID 0 and flags 0.
uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) {
        if (flags != nullptr) *flags = 0;
        return 0;
    }
    const uint32_t cell = _tiles[index];
    if (flags != nullptr) *flags = cell & kTMXFlippedAll;
    return cell & kTMXFlippedMask;
}

// Turns a cell into a child sprite on first request. The child's tag is the cell index, by which
// later calls find the same sprite again and the editing methods recognize it.
Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) return nullptr;
    const uint32_t gid = _tiles[index] & kTMXFlippedMask;
    if (gid == 0) return nullptr;
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(index))) return existing;
    const int order = drawOrderForTile(tileCoordinate, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t atlasIndex = atlasIndexForOrder(order);
    // A GID below the tile set has no quad to take over.
    if (atlasIndex < 0) return nullptr;
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid), false);
    if (tile == nullptr) return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(getPositionAt(tileCoordinate));
    tile->setPositionZ(static_cast<float>(vertexZForTile(tileCoordinate)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(_opacity);
    // The cell's quad is already in the atlas, so the sprite takes over its index; adding another
    // quad would put the atlas and the order array out of step.
    addSpriteWithoutQuad(tile, static_cast<int>(atlasIndex), index);
    return tile;
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate) { setTileGID(gid, tileCoordinate, 0); }

// Chooses the cheapest edit for the change: GID 0 removes the tile whatever the flags, an empty
// cell gets a new quad, a cell with a child sprite is changed through that sprite, and any other
// quad is rewritten in place. An unchanged value returns early.
void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) return;
    uint32_t currentFlags = 0;
    const uint32_t currentGID = getTileGIDAt(tileCoordinate, &currentFlags);
    if (currentGID == gid && currentFlags == flags) return;
    const uint32_t value = gid | flags;
    if (gid == 0) {
        removeTileAt(tileCoordinate);
    } else if (currentGID == 0) {
        insertTile(value, tileCoordinate);
    } else if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(index))) {
        const Rect rect = tileRect(gid);
        sprite->setTextureRect(rect, false, rect.size);
        if (flags != 0) setupTileSprite(sprite, tileCoordinate, value);
        _tiles[index] = value;
    } else {
        updateTile(value, tileCoordinate);
    }
}

void TMXLayer::removeTileAt(const Vec2& tileCoordinate) {
    int index = cellIndex(tileCoordinate);
    if (index < 0 || (_tiles[index] & kTMXFlippedMask) == 0) return;
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(index))) {
        // Its leaving clears the cell and gives its quad back (childLeft),
        // unless a script took it out of the batch: the cell kept its quad.
        // Its handlers may have changed the map meanwhile; asked from them
        // while its removal is under way, that removal does the work.
        ScopedRetain keep(sprite);
        removeChild(sprite, true);
        if (sprite->getParent() == this) return;
        index = cellIndex(tileCoordinate);
        if (index < 0 || (_tiles[index] & kTMXFlippedMask) == 0) return;
    }
    const int order = drawOrderForTile(tileCoordinate, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t atlasIndex = atlasIndexForOrder(order);
    _tiles[index] = 0;
    if (atlasIndex < 0) return;  // the cell never had a quad
    // The order and the quad at the same index go together. Removing index 2 moves a child sprite
    // from index 5 to 4, which the loop below applies.
    _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
    _textureAtlas->removeQuadAtIndex(atlasIndex);
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getAtlasIndex() >= atlasIndex) {
            sprite->setAtlasIndex(sprite->getAtlasIndex() - 1);
        }
    }
}

// Clears the cell and the order entry of a departing tile sprite before the base class handles its
// quad. A sprite no longer in this batch is passed over, so its cell and quad remain for
// removeTileAt to deal with.
void TMXLayer::childLeft(Node* child, const Vector<Node*>& list) {
    // Only this layer's tile sprites own a cell and a quad here.
    auto* sprite = dynamic_cast<Sprite*>(child);
    const ssize_t atlasIndex = sprite != nullptr ? sprite->getAtlasIndex() : -1;
    if (sprite != nullptr && sprite->getBatchNode() == this && _tiles != nullptr && atlasIndex >= 0 &&
        atlasIndex < static_cast<ssize_t>(_atlasIndexArray.size())) {
        const int tag = sprite->getTag();
        // The tag is the cell index given by getTileAt, but it can be changed from outside, so its
        // range is checked before it is used as an index.
        if (tag >= 0 && static_cast<uint64_t>(tag) < _tileCount) _tiles[tag] = 0;
        _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
    }
    SpriteBatchNode::childLeft(child, list);
}

// Takes a sprite off the list of descendants without touching cells or orders; one that is not
// listed is ignored.
void TMXLayer::forgetDescendant(Sprite* sprite) {
    const auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it == _descendants.end()) return;
    unlistDescendant(it);
    // Sprites added below a tile sprite leave with it, as from any batch.
    letGoOfSpriteChildren(sprite);
}

// Does nothing: children enter through getTileAt, because a child here has to stand for a cell and
// own that cell's quad.
void TMXLayer::addChild(Node* /*child*/, int /*zOrder*/, int /*tag*/) {}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    return found == _properties.end() ? Value() : found->second;
}

// Frees the cells and the draw orders but leaves the quads, so the layer still draws. From then on
// cellIndex returns -1, and tiles can no longer be read or changed.
void TMXLayer::releaseMap() {
    std::free(_tiles);
    _tiles = nullptr;
    _tileCount = 0;
    _atlasIndexArray.clear();
    // Clearing alone would keep the vector's memory allocated.
    _atlasIndexArray.shrink_to_fit();
}

std::string TMXLayer::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<TMXLayer | tag = %d, size = %d,%d>", _tag, truncateToInt32(_mapTileSize.width),
                  truncateToInt32(_mapTileSize.height));
    return text;
}

}  // namespace stage2d
