#pragma once
// What the classic tile map (TMXTiledMap) and the map of the fast layers
// (experimental::TMXTiledMap) share. Built from a map record, a map keeps the
// record's sizes, orientation, object groups, properties and tile properties
// and answers the look-ups on them; it holds one layer child per visible
// layer (local z order and tag: its place among the visible layers), drawn
// from the last tile set (in document order) that owns one of the layer's
// GIDs. Main thread only.

#include <new>
#include <string>

#include "effects/tilemaps/TMXMapInfo.h"
#include "effects/tilemaps/TMXObjectGroup.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Size.h"
#include "scene/node/Node.h"

namespace stage2d {

class TiledMapBase : public Node {
public:
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    Value getProperty(const std::string& propertyName) const;
    Value getPropertiesForGID(int gid) const;

    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    int getMapOrientation() const { return _mapOrientation; }
    void setMapOrientation(int orientation) { _mapOrientation = orientation; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

protected:
    ~TiledMapBase() override = default;

    // A new map, autoreleased once `init` (given the map) succeeds; null, with
    // nothing kept, when it fails.
    template <class Map, class Init>
    static Map* makeMap(Init&& init) {
        auto* map = new (std::nothrow) Map();
        if (map != nullptr && init(*map)) {
            map->autorelease();
            return map;
        }
        delete static_cast<Ref*>(map);  // the maps' destructors are not public
        return nullptr;
    }

    // Takes what the record holds and adds a `Layer` child for each visible
    // layer that can be made. Answers the number of visible layers (those
    // that could not be made count too), or -1 without a record.
    template <class Layer>
    int buildFromRecord(TMXMapInfo* mapInfo) {
        setContentSize(Size::ZERO);
        if (mapInfo == nullptr) return -1;
        takeRecord(mapInfo);
        int index = 0;
        for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
            if (layerInfo == nullptr || !layerInfo->_visible) continue;
            TMXTilesetInfo* tileset = chooseTilesetForLayer(layerInfo, mapInfo);
            Layer* layer = tileset != nullptr ? Layer::create(tileset, layerInfo, mapInfo) : nullptr;
            if (layer != nullptr) {
                // The layer copied the cells: the record keeps (and frees) its own.
                layer->setupTiles();
                addLayer(layer, index);
            }
            ++index;
        }
        return index;
    }

    // The first child that is a `Layer` named `layerName`, or null.
    template <class Layer>
    Layer* findLayer(const std::string& layerName) const {
        for (Node* child : _children) {
            auto* layer = dynamic_cast<Layer*>(child);
            if (layer != nullptr && layer->getLayerName() == layerName) return layer;
        }
        return nullptr;
    }

    ValueMapIntKey _tileProperties;

private:
    void takeRecord(TMXMapInfo* mapInfo);
    // Adds the layer at its place and grows the map to hold it.
    void addLayer(Node* layer, int index);

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
};

}  // namespace stage2d
