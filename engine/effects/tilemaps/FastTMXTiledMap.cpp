/*
 * Supplies the fast layer type to the shared map-building templates of the base class: creation
 * runs through makeMap, both loaders build a TMXMapInfo and hand it to buildFromRecord, and lookup
 * runs through findLayer.
 */
#include "effects/tilemaps/FastTMXTiledMap.h"

#include <cstdio>

#include "effects/tilemaps/FastTMXLayer.h"
#include "effects/tilemaps/TMXMapInfo.h"

namespace stage2d::experimental {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
    return makeMap<TMXTiledMap>([&](TMXTiledMap& map) { return map.initWithTMXFile(tmxFile); });
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    return makeMap<TMXTiledMap>([&](TMXTiledMap& map) { return map.initWithXML(tmxString, resourcePath); });
}

// A negative result from buildFromRecord means failure; zero still counts as success, hence the
// comparison with 0 instead of a plain truth test.
bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    return buildFromRecord<TMXLayer>(TMXMapInfo::create(tmxFile)) >= 0;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    return buildFromRecord<TMXLayer>(TMXMapInfo::createWithXML(tmxString, resourcePath)) >= 0;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const { return findLayer<TMXLayer>(layerName); }

std::string TMXTiledMap::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<FastTMXTiledMap | Tag = %d, Layers = %d", _tag,
                  static_cast<int>(_children.size()));
    return text;
}

}  // namespace stage2d::experimental
