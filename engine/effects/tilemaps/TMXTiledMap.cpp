/*
 * Builds a tile map node from a map file or an XML string. Both ways parse into a TMXMapInfo
 * record and hand it to build, where the base class takes over the record's data and adds TMXLayer
 * children. Later look-ups run on those children and tables, without parsing again.
 */
#include "effects/tilemaps/TMXTiledMap.h"

#include <cstdio>

#include "effects/tilemaps/TMXLayer.h"
#include "effects/tilemaps/TMXMapInfo.h"

namespace stage2d {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
    return makeMap<TMXTiledMap>([&](TMXTiledMap& map) { return map.initWithTMXFile(tmxFile); });
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    return makeMap<TMXTiledMap>([&](TMXTiledMap& map) { return map.initWithXML(tmxString, resourcePath); });
}

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    _tmxFile = tmxFile;
    return build(TMXMapInfo::create(tmxFile));
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    // Here the stored name is the XML text itself, so getResourceFile answers that text, not a
    // path.
    _tmxFile = tmxString;
    return build(TMXMapInfo::createWithXML(tmxString, resourcePath));
}

bool TMXTiledMap::build(TMXMapInfo* mapInfo) {
    const int visibleLayers = buildFromRecord<TMXLayer>(mapInfo);
    // Only a missing record gives -1; a map with no visible layers succeeds with a count of 0.
    if (visibleLayers < 0) return false;
    _layerCount = visibleLayers;
    return true;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const { return findLayer<TMXLayer>(layerName); }

bool TMXTiledMap::getPropertiesForGID(int gid, Value** value) {
    const auto found = _tileProperties.find(gid);
    // The address handed out lies inside the map's own table, so writing through it changes the
    // map.
    if (found == _tileProperties.end()) return false;
    *value = &found->second;
    return true;
}

std::string TMXTiledMap::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
    return text;
}

}  // namespace stage2d
