#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/tilemaps/TMXRecords.h"
#include "foundation/base/Types.h"
#include "foundation/base/Value.h"
#include "foundation/math/Mat4.h"
#include "renderer/commands/PrimitiveCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class IndexBuffer;
class Primitive;
class Sprite;
class Texture2D;
class TMXMapInfo;
class VertexBuffer;
class VertexData;

namespace experimental {

// A tile layer for large maps: all quads live in one vertex buffer, rebuilt
// only when cells change; each time the view moves only the visible cells
// are put in the index list, and one primitive command is issued per vertex
// z. Orthogonal and isometric maps are supported.
//
// Indices are 32-bit, so layers of any cell count draw. A vertex z whose
// cells all left the view draws nothing (its primitive is emptied). Cell
// operations refuse coordinates outside the layer; a cell sprite's record goes
// when the sprite leaves the layer, whatever its tag is by then.
//
// Ownership: the layer owns its copy of the cells, the buffers and the
// primitives, and holds the texture and the tile set. Main thread (GL).
class TMXLayer : public Node {
public:
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    TMXLayer() = default;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void setupTiles();

    Sprite* getTileAt(const Vec2& tileCoordinate);
    int getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr);
    void setTileGID(int gid, const Vec2& tileCoordinate);
    void setTileGID(int gid, const Vec2& tileCoordinate, uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    void setupTileSprite(Sprite* sprite, const Vec2& position, uint32_t gid);
    Value getProperty(const std::string& propertyName) const;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& layerName) { _layerName = layerName; }
    const Size& getLayerSize() const { return _layerSize; }
    // A size of more cells than a layer holds (or a negative one) is refused
    // with a log line; the layer keeps its size.
    void setLayerSize(const Size& size);
    const Size& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Size& size) { _mapTileSize = size; }
    uint32_t* getTiles() const { return _tiles; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* info);
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // What the last draw put into the index list: visible quads per vertex z.
    const std::unordered_map<int, int>& getVisibleCounts() const { return _indicesVertexZNumber; }
    // The primitive of a vertex z (null when none was made yet).
    Primitive* getPrimitive(int vertexZ) const;

protected:
    ~TMXLayer() override;

    // A cell sprite that leaves, by whichever removal, takes its record along.
    void childLeft(Node* child, const Vector<Node*>& list) override;

private:
    int cellIndex(const Vec2& tileCoordinate) const;
    void buildTileToNodeTransform();
    void applyInternalProperties();
    int vertexZForTile(int x, int y) const;
    void rebuildQuads();
    void cullTiles(const Rect& visibleRect);
    void uploadVertices();
    void uploadIndices();
    void refreshPrimitives();
    void setTileGIDByIndex(int index, uint32_t gid);
    Rect tileRect(uint32_t gid) const;
    // Drops the record of a cell sprite that leaves the layer.
    void forgetTileSprite(const Node* child);

    std::string _layerName;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    // The number of cells _tiles holds: scripts may change the layer size.
    size_t _tileCount = 0;
    TMXTilesetInfo* _tileSet = nullptr;
    int _layerOrientation = TMXOrientationOrtho;
    ValueMap _properties;
    Texture2D* _texture = nullptr;
    // Cells turned into sprites: the sprite (a child, by cell index; its
    // record goes with it whichever way it leaves) and the value it took.
    std::map<int, std::pair<Sprite*, uint32_t>> _spriteContainer;
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    Mat4 _tileToNodeTransform;
    bool _quadsDirty = true;
    std::vector<int> _tileToQuadIndex;
    // Built by a rebuild, and dropped once the vertex buffer holds them.
    std::vector<V3F_C4B_T2F_Quad> _totalQuads;
    std::vector<uint32_t> _indices;
    std::map<int, int> _indicesVertexZOffsets;
    std::unordered_map<int, int> _indicesVertexZNumber;
    // Commands are not movable: each lives in its own allocation.
    std::vector<std::unique_ptr<PrimitiveCommand>> _renderCommands;
    bool _dirty = true;
    Mat4 _lastViewProjection;
    VertexBuffer* _vertexBuffer = nullptr;
    VertexData* _vData = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    std::map<int, Primitive*> _primitives;
};

}  // namespace experimental
}  // namespace stage2d
