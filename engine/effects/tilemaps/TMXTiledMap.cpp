#include "effects/tilemaps/TMXTiledMap.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "effects/tilemaps/TMXLayer.h"
#include "effects/tilemaps/TMXMapInfo.h"

namespace stage2d {

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map != nullptr && map->initWithTMXFile(tmxFile)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map != nullptr && map->initWithXML(tmxString, resourcePath)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    _tmxFile = tmxFile;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (mapInfo == nullptr) return false;
    buildWithMapInfo(mapInfo);
    return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    _tmxFile = tmxString;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (mapInfo == nullptr) return false;
    buildWithMapInfo(mapInfo);
    return true;
}

TMXLayer* TMXTiledMap::parseLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    TMXTilesetInfo* tileset = chooseTilesetForLayer(layerInfo, mapInfo);
    if (tileset == nullptr) return nullptr;
    TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
    if (layer == nullptr) return nullptr;
    // The layer copied the cells: the record keeps (and frees) its own.
    layer->setupTiles();
    return layer;
}

void TMXTiledMap::buildWithMapInfo(TMXMapInfo* mapInfo) {
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();

    int index = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
        if (layerInfo == nullptr || !layerInfo->_visible) continue;
        TMXLayer* layer = parseLayer(layerInfo, mapInfo);
        if (layer != nullptr) {
            Node::addChild(layer, index, index);
            const Size& mine = getContentSize();
            const Size& theirs = layer->getContentSize();
            setContentSize(Size(std::max(mine.width, theirs.width), std::max(mine.height, theirs.height)));
        }
        ++index;
    }
    _layerCount = index;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const {
    for (Node* child : _children) {
        if (auto* layer = dynamic_cast<TMXLayer*>(child); layer != nullptr && layer->getLayerName() == layerName) {
            return layer;
        }
    }
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& groupName) const {
    for (TMXObjectGroup* group : _objectGroups) {
        if (group != nullptr && group->getGroupName() == groupName) return group;
    }
    return nullptr;
}

Value TMXTiledMap::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    return found == _properties.end() ? Value() : found->second;
}

Value TMXTiledMap::getPropertiesForGID(int gid) const {
    const auto found = _tileProperties.find(gid);
    return found == _tileProperties.end() ? Value() : found->second;
}

bool TMXTiledMap::getPropertiesForGID(int gid, Value** value) {
    const auto found = _tileProperties.find(gid);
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
