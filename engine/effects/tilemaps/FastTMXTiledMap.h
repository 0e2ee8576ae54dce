#pragma once

#include <string>

#include "effects/tilemaps/TMXObjectGroup.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Size.h"
#include "scene/node/Node.h"

namespace stage2d {

class TMXMapInfo;

namespace experimental {

class TMXLayer;

// The tile map of the fast layers: built like the classic map (one layer
// child per visible layer, z order and tag by position among them), with the
// same object groups, properties and tile properties. Main thread only.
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

    std::string getDescription() const override;

protected:
    ~TMXTiledMap() override = default;

private:
    void buildWithMapInfo(TMXMapInfo* mapInfo);

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
};

}  // namespace experimental
}  // namespace stage2d
