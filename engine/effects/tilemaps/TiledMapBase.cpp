/*
 * Answers look-ups on the data a map took from its record, and attaches finished layers. During a
 * build takeRecord runs once, before any layer is made, and addLayer follows for each layer that
 * could be made.
 */
#include "effects/tilemaps/TiledMapBase.h"

#include <algorithm>

namespace stage2d {

TMXObjectGroup* TiledMapBase::getObjectGroup(const std::string& groupName) const {
    for (TMXObjectGroup* group : _objectGroups) {
        // When groups share a name, the first in the list wins.
        if (group != nullptr && group->getGroupName() == groupName) return group;
    }
    return nullptr;
}

Value TiledMapBase::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    // A missing name gives an empty Value, and a found one is copied, so changing the result
    // leaves the map alone.
    return found == _properties.end() ? Value() : found->second;
}

Value TiledMapBase::getPropertiesForGID(int gid) const {
    const auto found = _tileProperties.find(gid);
    return found == _tileProperties.end() ? Value() : found->second;
}

void TiledMapBase::takeRecord(TMXMapInfo* mapInfo) {
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();
}

void TiledMapBase::addLayer(Node* layer, int index) {
    Node::addChild(layer, index, index);
    const Size& mine = getContentSize();
    const Size& theirs = layer->getContentSize();
    // Each side grows separately: layers of 320 x 480 and 640 x 240 make a map of 640 x 480.
    setContentSize(Size(std::max(mine.width, theirs.width), std::max(mine.height, theirs.height)));
}

}  // namespace stage2d
