#pragma once

#include <cstdint>
#include <string>

#include "effects/tilemaps/TMXObjectGroup.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Size.h"
#include "scene/node/Node.h"

namespace stage2d {

class TMXLayer;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

// A tile map as a node: one TMXLayer child per visible layer (local z order
// and tag = its place among the visible layers), plus the map's object
// groups, properties and tile properties for the game to query. A layer
// draws from one tile set: the last one (in document order) that owns one of
// its GIDs. Main thread only.
class TMXTiledMap : public Node {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXTiledMap() = default;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    Value getProperty(const std::string& propertyName) const;
    Value getPropertiesForGID(int gid) const;
    // The address of the stored properties; false, leaving `value` alone, when none.
    bool getPropertiesForGID(int gid, Value** value);
    int getLayerNum() const { return _layerCount; }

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
    const std::string& getResourceFile() const { return _tmxFile; }

    std::string getDescription() const override;

protected:
    ~TMXTiledMap() override = default;

private:
    void buildWithMapInfo(TMXMapInfo* mapInfo);
    TMXLayer* parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
    std::string _tmxFile;
    int _layerCount = 0;
};

}  // namespace stage2d
