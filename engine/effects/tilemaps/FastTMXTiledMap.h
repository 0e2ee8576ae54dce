#pragma once

#include <string>

#include "effects/tilemaps/TiledMapBase.h"

namespace stage2d {

class TMXMapInfo;

namespace experimental {

class TMXLayer;

// The tile map of the fast layers: built like the classic map (one layer
// child per visible layer, z order and tag by position among them), with the
// same object groups, properties and tile properties (TiledMapBase.h). Main
// thread only.
class TMXTiledMap : public TiledMapBase {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXTiledMap() = default;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;

    std::string getDescription() const override;

protected:
    ~TMXTiledMap() override = default;
};

}  // namespace experimental
}  // namespace stage2d
