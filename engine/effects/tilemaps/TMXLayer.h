#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/tilemaps/TMXRecords.h"
#include "foundation/base/Value.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "renderer/atlas/TextureAtlas.h"
#include "scene/sprite/SpriteBatchNode.h"

namespace stage2d {

class Sprite;
class TMXMapInfo;

// One tile layer of a map, drawn as one batch: every non-empty cell is a quad
// of the batch node's atlas, written through one reusable sprite. A cell
// becomes a real Sprite child only when a caller asks for it (getTileAt).
// The atlas index array keeps, for each quad, the cell index it draws, in
// ascending order.
//
// Cell operations refuse (null, 0, nothing) coordinates outside the layer and
// calls after releaseMap. Hexagonal stagger-x layers store the plain cell
// index as their draw order too, so later operations find the quads set-up
// wrote. Callers cannot add children; a tile sprite that leaves (by any
// removal) takes its cell's tile along.
//
// Every tile is a quad of the atlas, however many there are (the atlas draws
// past 16-bit indices a run at a time), so a tile sprite is always an ordinary
// child of the layer. A layer of more tiles than one run draws only the runs
// of quads whose cells are on screen (and its tile sprites wherever they went).
//
// Ownership: the layer owns the cell array (the map clears the layer info's
// owns-tiles flag), the atlas index array, a reference to the tile set and to
// the reusable sprite. Main thread only.
class TMXLayer : public SpriteBatchNode {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    TMXLayer() = default;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void setupTiles();

    // The cell's sprite, made on first request; null for an empty cell.
    Sprite* getTileAt(const Vec2& tileCoordinate);
    // The GID without flags; the flags go to `flags` when given.
    uint32_t getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    // In points.
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    Value getProperty(const std::string& propertyName) const;
    // Frees the cells and the index array: afterwards only drawing and
    // properties remain.
    void releaseMap();

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& layerName) { _layerName = layerName; }
    const Size& getLayerSize() const { return _layerSize; }
    // A size of more cells than a layer holds (or a negative one) is refused
    // with a log line; the layer keeps its size.
    void setLayerSize(const Size& size);
    const Size& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Size& size) { _mapTileSize = size; }
    uint32_t* getTiles() const { return _tiles; }
    // Takes over a malloc'ed array of `count` cells (the old one is freed).
    // The layer reads only the cells the array holds.
    void setTiles(uint32_t* tiles, size_t count);
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* info);
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The runs of quads the last draw drew (empty when it drew them all).
    const std::vector<QuadRange>& getDrawnRanges() const { return _visibleRanges; }
    using SpriteBatchNode::addChild;
    // A tile layer takes no children from callers.
    void addChild(Node* child, int zOrder, int tag) override;
    // A tile sprite given another batch (or none) by a script leaves the list,
    // with the sprites below it: its cell keeps its quad.
    void forgetDescendant(Sprite* sprite) override;

protected:
    ~TMXLayer() override;

    // A tile sprite that leaves, by whichever removal, takes its cell's tile
    // and quad along.
    void childLeft(Node* child, const Vector<Node*>& list) override;

private:
    // The cell index of a coordinate inside the layer, or -1 (outside, after
    // releaseMap, or on a layer that was never initialised).
    int cellIndex(const Vec2& tileCoordinate) const;
    Vec2 calculateLayerOffset(const Vec2& offset);
    void applyInternalProperties();
    Sprite* appendTile(uint32_t gid, const Vec2& tileCoordinate);
    Sprite* insertTile(uint32_t gid, const Vec2& tileCoordinate);
    void updateTile(uint32_t gid, const Vec2& tileCoordinate);
    Sprite* reuseTileSprite(const Rect& rect);
    void setupTileSprite(Sprite* sprite, const Vec2& position, uint32_t gid);
    // The atlas index of a stored draw order; -1 when absent.
    ssize_t atlasIndexForOrder(int order) const;
    // Room for one more quad: the atlas grows by a third when full.
    bool makeAtlasRoom();
    // The runs of quads whose cells the visiting camera sees, into
    // _visibleRanges; false when they cannot be told (draw them all).
    bool collectVisibleRanges(const Mat4& transform);
    int vertexZForTile(const Vec2& position) const;
    Vec2 positionForOrthoAt(const Vec2& position) const;
    Vec2 positionForIsoAt(const Vec2& position) const;
    Vec2 positionForHexAt(const Vec2& position) const;
    Vec2 positionForStaggeredAt(const Vec2& position) const;
    Rect tileRect(uint32_t gid) const;

    std::string _layerName;
    unsigned char _opacity = 0;
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    Sprite* _reusedTile = nullptr;
    std::vector<int> _atlasIndexArray;
    std::vector<QuadRange> _visibleRanges;
    float _contentScaleFactor = 1.0f;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    // The number of cells _tiles holds: scripts may change the layer size.
    size_t _tileCount = 0;
    TMXTilesetInfo* _tileSet = nullptr;
    int _layerOrientation = TMXOrientationOrtho;
    int _staggerAxis = TMXStaggerAxis_Y;
    int _staggerIndex = TMXStaggerIndex_Even;
    int _hexSideLength = 0;
    ValueMap _properties;
};

}  // namespace stage2d
