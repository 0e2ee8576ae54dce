#pragma once

#include <string>

#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// One object group of a tile map: a named list of objects, each a ValueMap
// whose "x", "y", "width" and "height" are in points with the y axis upward
// (the map parser fills them), plus the group's own properties and its
// offset in pixels. A plain record: scripts may read and replace every field.
class TMXObjectGroup : public Ref {
public:
    TMXObjectGroup() = default;

    // A copy of the property, or a null Value.
    Value getProperty(const std::string& propertyName) const;
    // A copy of the first object whose "name" reads as `objectName`; an empty
    // map when none does.
    ValueMap getObject(const std::string& objectName) const;

    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(const std::string& groupName) { _groupName = groupName; }
    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    ValueVector& getObjects() { return _objects; }
    void setObjects(const ValueVector& objects) { _objects = objects; }

private:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    ValueVector _objects;
};

}  // namespace stage2d
