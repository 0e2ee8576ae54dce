#include "effects/tilemaps/TMXLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TileMapLimits.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    auto* layer = new (std::nothrow) TMXLayer();
    if (layer != nullptr && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

TMXLayer::~TMXLayer() {
    if (_tileSet != nullptr) _tileSet->release();
    if (_reusedTile != nullptr) _reusedTile->release();
    if (_looseTile != nullptr) _looseTile->release();
    for (auto& entry : _moreSprites) entry.second->release();
    if (_moreProgramState != nullptr) _moreProgramState->release();
    std::free(_tiles);
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (tilesetInfo == nullptr || layerInfo == nullptr || mapInfo == nullptr || layerInfo->_tiles == nullptr) {
        return false;
    }
    const Size size = layerInfo->_layerSize;
    const int64_t cells = boundedLayerCells(size);
    if (cells < 0) {
        log("TMX: layer '%s' has more cells than a layer holds (%lld); it is not made", layerInfo->_name.c_str(),
            static_cast<long long>(kMaxLayerCells));
        return false;
    }
    const ssize_t capacity = std::min(static_cast<ssize_t>(saturateToInt64(0.35f * size.width * size.height + 1)),
                                      TextureAtlas::kMaxCapacity);
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(tilesetInfo->_sourceImage);
    if (texture == nullptr || !SpriteBatchNode::initWithTexture(texture, capacity)) return false;

    _layerName = layerInfo->_name;
    _layerSize = size;
    // The layer keeps its own copy of the cells: two layers made from one
    // record, or a record released first, can never free one array twice.
    const auto count = static_cast<size_t>(cells);
    _tiles = static_cast<uint32_t*>(std::malloc(std::max<size_t>(count, 1) * sizeof(uint32_t)));
    if (_tiles == nullptr) return false;
    std::memcpy(_tiles, layerInfo->_tiles, count * sizeof(uint32_t));
    _tileCount = count;
    _opacity = layerInfo->_opacity;
    _properties = layerInfo->getProperties();
    _contentScaleFactor = Director::getInstance()->getContentScaleFactor();
    setTileSet(tilesetInfo);
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();

    const Vec2 offset = calculateLayerOffset(layerInfo->_offset);
    setPosition(offset.x / _contentScaleFactor, offset.y / _contentScaleFactor);
    _atlasIndexArray.clear();
    _atlasIndexArray.reserve(count);

    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    Size pixels;
    if (_layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X) {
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
    if (info != nullptr) info->retain();
    if (_tileSet != nullptr) _tileSet->release();
    _tileSet = info;
}

Vec2 TMXLayer::calculateLayerOffset(const Vec2& offset) {
    const float w = _mapTileSize.width;
    const float h = _mapTileSize.height;
    const float s = static_cast<float>(_hexSideLength);
    switch (_layerOrientation) {
        case TMXOrientationOrtho:
            return Vec2(offset.x * w, -offset.y * h);
        case TMXOrientationIso:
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
            const float shift = (truncateToInt32(std::fabs(offset.y)) % 2 == 1) ? w * 0.5f : 0.0f;
            return Vec2(offset.x * w + shift, -h * 0.5f * offset.y);
        }
        default:
            return Vec2::ZERO;
    }
}

int TMXLayer::cellIndex(const Vec2& tileCoordinate) const {
    if (_tiles == nullptr || _tileSet == nullptr || _textureAtlas == nullptr) return -1;
    return layerCellIndex(tileCoordinate, _layerSize, _tileCount);
}

void TMXLayer::setLayerSize(const Size& size) {
    if (!acceptsLayerSize(size)) return;
    _layerSize = size;
}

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
        float order = pos.x * 0.5f;
        if (staggerIndex == TMXStaggerIndex_Odd) {
            if (x % 2 == 1) order += std::ceil(0.5f * c);
        } else if (x % 2 == 0) {
            order += std::floor(0.5f * c);
        }
        return truncateToInt32(order + pos.y * c);
    }
    return truncateToInt32(pos.y * c + pos.x);
}

void TMXLayer::setupTiles() {
    if (_tiles == nullptr || _textureAtlas == nullptr || _tileSet == nullptr) return;
    Texture2D* texture = _textureAtlas->getTexture();
    _tileSet->_imageSize = texture->getContentSizeInPixels();
    texture->setAliasTexParameters();
    applyInternalProperties();

    const int width = saturateToInt32(_layerSize.width);
    const int height = saturateToInt32(_layerSize.height);
    const bool hexX = _layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int newX = x;
            // Columns of one parity first: the draw order of the stagger.
            if (hexX) {
                if (_staggerIndex == TMXStaggerIndex_Even) {
                    const int half = width / 2;
                    newX = x < half ? 2 * x + 1 : 2 * (x - half);
                } else {
                    newX = x < width * 0.5f ? 2 * x : (x - (width + 1) / 2) * 2 + 1;
                }
            }
            const int64_t index = int64_t{y} * width + newX;
            if (newX < 0 || newX >= width || static_cast<uint64_t>(index) >= _tileCount) continue;
            const uint32_t gid = _tiles[index];
            if (gid == 0) continue;
            const Vec2 position(static_cast<float>(newX), static_cast<float>(y));
            if (atlasIsFull()) {
                insertMoreTile(gid, position,
                               drawOrderForTile(position, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex));
            } else {
                appendTile(gid, position);
            }
        }
    }
}

void TMXLayer::applyInternalProperties() {
    const auto found = _properties.find("cc_vertexz");
    if (found == _properties.end()) return;
    if (found->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        const auto alpha = _properties.find("cc_alpha_func");
        const float alphaValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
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

Rect TMXLayer::tileRect(uint32_t gid) const {
    Rect rect = _tileSet->getRectForGID(gid);
    return Rect(rect.origin.x / _contentScaleFactor, rect.origin.y / _contentScaleFactor,
                rect.size.width / _contentScaleFactor, rect.size.height / _contentScaleFactor);
}

Sprite* TMXLayer::appendTile(uint32_t gid, const Vec2& pos) {
    if (gid == 0 || (gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) return nullptr;
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return nullptr;
    setupTileSprite(tile, pos, gid);
    const ssize_t index = static_cast<ssize_t>(_atlasIndexArray.size());
    const ssize_t before = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, index);
    if (_textureAtlas->getTotalQuads() == before) return nullptr;  // the atlas could not grow
    _atlasIndexArray.push_back(order);
    return tile;
}

Sprite* TMXLayer::insertTile(uint32_t gid, const Vec2& pos) {
    if (gid == 0 || (gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) return nullptr;
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    if (atlasIsFull()) {
        insertMoreTile(gid, pos, order);
        _tiles[cellIndex(pos)] = gid;
        return nullptr;
    }
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return nullptr;
    setupTileSprite(tile, pos, gid);
    const auto at = std::upper_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), order);
    const ssize_t index = at - _atlasIndexArray.begin();
    const ssize_t before = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, index);
    if (_textureAtlas->getTotalQuads() == before) return nullptr;
    _atlasIndexArray.insert(_atlasIndexArray.begin() + index, order);
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getAtlasIndex() >= index) {
            sprite->setAtlasIndex(sprite->getAtlasIndex() + 1);
        }
    }
    _tiles[cellIndex(pos)] = gid;
    return tile;
}

void TMXLayer::updateTile(uint32_t gid, const Vec2& pos) {
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t index = atlasIndexForOrder(order);
    if (index < 0) {
        const ssize_t more = moreIndexForOrder(order);
        if (more < 0) return;
        _moreQuads[static_cast<size_t>(more)] = moreQuadFor(gid, pos);
        _tiles[cellIndex(pos)] = gid;
        return;
    }
    Sprite* tile = reuseTileSprite(tileRect(gid));
    if (tile == nullptr) return;
    setupTileSprite(tile, pos, gid);
    tile->setAtlasIndex(index);
    tile->setDirty(true);
    tile->updateTransform();
    _tiles[cellIndex(pos)] = gid;
}

Sprite* TMXLayer::reuseTileSprite(const Rect& rect) {
    if (_reusedTile == nullptr) {
        _reusedTile = Sprite::createWithTexture(_textureAtlas->getTexture(), rect, false);
        if (_reusedTile == nullptr) return nullptr;
        _reusedTile->setBatchNode(this);
        _reusedTile->retain();
    } else {
        _reusedTile->setBatchNode(nullptr);
        _reusedTile->setTextureRect(rect, false, rect.size);
        _reusedTile->setBatchNode(this);
    }
    return _reusedTile;
}

void TMXLayer::setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid) {
    if (sprite == nullptr) return;
    sprite->setPosition(getPositionAt(pos));
    sprite->setPositionZ(static_cast<float>(vertexZForTile(pos)));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(_opacity);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);
    if (gid & kTMXTileDiagonalFlag) {
        // Turned about the tile's middle, which then sits where the corner was.
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        const Size& size = sprite->getContentSize();
        sprite->setPosition(getPositionAt(pos).x + size.height / 2, getPositionAt(pos).y + size.width / 2);
        const uint32_t flips = gid & (kTMXTileHorizontalFlag | kTMXTileVerticalFlag);
        if (flips == kTMXTileHorizontalFlag) {
            sprite->setRotation(90.0f);
        } else if (flips == kTMXTileVerticalFlag) {
            sprite->setRotation(270.0f);
        } else if (flips == (kTMXTileHorizontalFlag | kTMXTileVerticalFlag)) {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        if (gid & kTMXTileHorizontalFlag) sprite->setFlippedX(true);
        if (gid & kTMXTileVerticalFlag) sprite->setFlippedY(true);
    }
}

ssize_t TMXLayer::atlasIndexForOrder(int order) const {
    const auto at = std::lower_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), order);
    if (at == _atlasIndexArray.end() || *at != order) return -1;
    return at - _atlasIndexArray.begin();
}

ssize_t TMXLayer::moreIndexForOrder(int order) const {
    const auto at = std::lower_bound(_moreOrders.begin(), _moreOrders.end(), order);
    if (at == _moreOrders.end() || *at != order) return -1;
    return at - _moreOrders.begin();
}

bool TMXLayer::atlasIsFull() const { return _textureAtlas->getTotalQuads() >= TextureAtlas::kMaxCapacity; }

V3F_C4B_T2F_Quad TMXLayer::moreQuadFor(uint32_t gid, const Vec2& pos) {
    const Rect rect = tileRect(gid);
    if (_looseTile == nullptr) {
        _looseTile = Sprite::createWithTexture(getTexture(), rect, false);
        if (_looseTile == nullptr) return V3F_C4B_T2F_Quad{};
        _looseTile->retain();
    } else {
        _looseTile->setTextureRect(rect, false, rect.size);
    }
    setupTileSprite(_looseTile, pos, gid);
    // What a batched sprite writes into the atlas: its quad in the layer's space.
    V3F_C4B_T2F_Quad quad = _looseTile->getQuad();
    const Mat4& toLayer = _looseTile->getNodeToParentTransform();
    for (V3F_C4B_T2F* corner : {&quad.bl, &quad.br, &quad.tl, &quad.tr}) toLayer.transformPoint(&corner->vertices);
    return quad;
}

void TMXLayer::insertMoreTile(uint32_t gid, const Vec2& pos, int order) {
    if ((gid & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) return;
    const auto at = std::upper_bound(_moreOrders.begin(), _moreOrders.end(), order);
    const auto index = at - _moreOrders.begin();
    _moreOrders.insert(at, order);
    _moreQuads.insert(_moreQuads.begin() + index, moreQuadFor(gid, pos));
}

Sprite* TMXLayer::moreTileSprite(int cell, uint32_t gid, const Vec2& pos) {
    const auto found = _moreSprites.find(cell);
    if (found != _moreSprites.end()) return found->second;
    const int order = drawOrderForTile(pos, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t more = moreIndexForOrder(order);
    if (more < 0) return nullptr;
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid), false);
    if (tile == nullptr) return nullptr;
    tile->setPosition(getPositionAt(pos));
    tile->setPositionZ(static_cast<float>(vertexZForTile(pos)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(_opacity);
    tile->setTag(cell);
    tile->retain();
    _moreSprites[cell] = tile;
    // The sprite draws the tile from now on: its quad shows nothing.
    _moreQuads[static_cast<size_t>(more)] = V3F_C4B_T2F_Quad{};
    return tile;
}

void TMXLayer::releaseMoreSprite(int cell) {
    const auto found = _moreSprites.find(cell);
    if (found == _moreSprites.end()) return;
    Sprite* sprite = found->second;
    _moreSprites.erase(found);
    sprite->release();
}

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    SpriteBatchNode::draw(renderer, transform, flags);
    Texture2D* texture = getTexture();
    if (texture == nullptr || (_moreQuads.empty() && _moreSprites.empty())) return;
    if (_moreProgramState == nullptr) {
        // Quad commands take their vertices to the world themselves.
        _moreProgramState =
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture);
        if (_moreProgramState == nullptr) return;
        _moreProgramState->retain();
    }
    // As a large particle system: consecutive commands of at most
    // QuadCommand::kMaxQuads quads, which the renderer still batches.
    size_t first = 0;
    for (size_t command = 0; first < _moreQuads.size(); ++command) {
        const size_t count = std::min(_moreQuads.size() - first, static_cast<size_t>(QuadCommand::kMaxQuads));
        if (command >= _moreCommands.size()) _moreCommands.push_back(std::make_unique<QuadCommand>());
        QuadCommand& quadCommand = *_moreCommands[command];
        quadCommand.init(_globalZOrder, texture->getName(), _moreProgramState, _blendFunc, _moreQuads.data() + first,
                         static_cast<ssize_t>(count), transform, flags);
        renderer->addCommand(&quadCommand);
        first += count;
    }
    for (const auto& entry : _moreSprites) entry.second->visit(renderer, transform, flags);
}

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

Vec2 TMXLayer::positionForOrthoAt(const Vec2& pos) const {
    return Vec2(pos.x * _mapTileSize.width, (_layerSize.height - pos.y - 1) * _mapTileSize.height);
}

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
        float d = 0;
        if (truncateToInt32(pos.x) % 2 == 1) d = _staggerIndex == TMXStaggerIndex_Even ? 0.5f * h : -0.5f * h;
        return Vec2(offset.x + pos.x * (w - (w - s) * 0.5f), h * (_layerSize.height - pos.y - 1) + d - offset.y);
    }
    float d = 0;
    if (truncateToInt32(pos.y) % 2 == 1) d = _staggerIndex == TMXStaggerIndex_Even ? -0.5f * w : 0.5f * w;
    return Vec2(offset.x + pos.x * w + d, (h - (h - s) * 0.5f) * (_layerSize.height - pos.y - 1) - offset.y);
}

Vec2 TMXLayer::positionForStaggeredAt(const Vec2& pos) const {
    const float shift = truncateToInt32(pos.y) % 2 == 1 ? _mapTileSize.width * 0.5f : 0.0f;
    return Vec2(pos.x * _mapTileSize.width + shift, (_layerSize.height - pos.y - 1) * _mapTileSize.height * 0.5f);
}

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

Sprite* TMXLayer::getTileAt(const Vec2& tileCoordinate) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0) return nullptr;
    const uint32_t gid = _tiles[index] & kTMXFlippedMask;
    if (gid == 0) return nullptr;
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(index))) return existing;
    const int order = drawOrderForTile(tileCoordinate, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t atlasIndex = atlasIndexForOrder(order);
    // Past the atlas, or a GID below the tile set (no quad to take over).
    if (atlasIndex < 0) return moreTileSprite(index, gid, tileCoordinate);
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid), false);
    if (tile == nullptr) return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(getPositionAt(tileCoordinate));
    tile->setPositionZ(static_cast<float>(vertexZForTile(tileCoordinate)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(_opacity);
    addSpriteWithoutQuad(tile, static_cast<int>(atlasIndex), index);
    return tile;
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& tileCoordinate) { setTileGID(gid, tileCoordinate, 0); }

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
    } else if (const auto more = _moreSprites.find(index); more != _moreSprites.end()) {
        const Rect rect = tileRect(gid);
        more->second->setTextureRect(rect, false, rect.size);
        if (flags != 0) setupTileSprite(more->second, tileCoordinate, value);
        _tiles[index] = value;
    } else {
        updateTile(value, tileCoordinate);
    }
}

void TMXLayer::removeTileAt(const Vec2& tileCoordinate) {
    const int index = cellIndex(tileCoordinate);
    if (index < 0 || (_tiles[index] & kTMXFlippedMask) == 0) return;
    const int order = drawOrderForTile(tileCoordinate, _layerSize, _layerOrientation, _staggerAxis, _staggerIndex);
    const ssize_t atlasIndex = atlasIndexForOrder(order);
    _tiles[index] = 0;
    if (atlasIndex < 0) {
        const ssize_t more = moreIndexForOrder(order);
        if (more < 0) return;  // the cell never had a quad
        _moreOrders.erase(_moreOrders.begin() + more);
        _moreQuads.erase(_moreQuads.begin() + more);
        releaseMoreSprite(index);
        return;
    }
    _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(index))) {
        SpriteBatchNode::removeChild(sprite, true);
        return;
    }
    _textureAtlas->removeQuadAtIndex(atlasIndex);
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getAtlasIndex() >= atlasIndex) {
            sprite->setAtlasIndex(sprite->getAtlasIndex() - 1);
        }
    }
}

void TMXLayer::removeChild(Node* child, bool cleanup) {
    auto* sprite = dynamic_cast<Sprite*>(child);
    // Only this layer's tile sprites own a cell and a quad here.
    if (sprite == nullptr || sprite->getParent() != this) return;
    const ssize_t atlasIndex = sprite->getAtlasIndex();
    if (_tiles != nullptr && atlasIndex >= 0 && atlasIndex < static_cast<ssize_t>(_atlasIndexArray.size())) {
        const int tag = sprite->getTag();
        if (tag >= 0 && static_cast<uint64_t>(tag) < _tileCount) _tiles[tag] = 0;
        _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
    }
    SpriteBatchNode::removeChild(sprite, cleanup);
}

void TMXLayer::addChild(Node* /*child*/, int /*zOrder*/, int /*tag*/) {}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    return found == _properties.end() ? Value() : found->second;
}

void TMXLayer::releaseMap() {
    std::free(_tiles);
    _tiles = nullptr;
    _tileCount = 0;
    _atlasIndexArray.clear();
    _atlasIndexArray.shrink_to_fit();
}

std::string TMXLayer::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<TMXLayer | tag = %d, size = %d,%d>", _tag, truncateToInt32(_mapTileSize.width),
                  truncateToInt32(_mapTileSize.height));
    return text;
}

}  // namespace stage2d
