#pragma once

#include <string>

#include "effects/tilemaps/TiledMapBase.h"

namespace stage2d {

class TMXLayer;

// A tile map as a node: one TMXLayer child per visible layer (local z order
// and tag = its place among the visible layers), plus the map's object
// groups, properties and tile properties for the game to query
// (TiledMapBase.h). A layer draws from one tile set: the last one (in
// document order) that owns one of its GIDs. Main thread only.
class TMXTiledMap : public TiledMapBase {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXTiledMap() = default;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;
    using TiledMapBase::getPropertiesForGID;
    // The address of the stored properties; false, leaving `value` alone, when none.
    bool getPropertiesForGID(int gid, Value** value);
    int getLayerNum() const { return _layerCount; }
    const std::string& getResourceFile() const { return _tmxFile; }

    std::string getDescription() const override;

protected:
    ~TMXTiledMap() override = default;

private:
    // Builds from the record and counts its visible layers; false without one.
    bool build(TMXMapInfo* mapInfo);

    std::string _tmxFile;
    int _layerCount = 0;
};

}  // namespace stage2d
