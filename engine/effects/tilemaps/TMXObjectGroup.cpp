#include "effects/tilemaps/TMXObjectGroup.h"

namespace stage2d {

Value TMXObjectGroup::getProperty(const std::string& propertyName) const {
    const auto found = _properties.find(propertyName);
    return found == _properties.end() ? Value() : found->second;
}

ValueMap TMXObjectGroup::getObject(const std::string& objectName) const {
    for (const Value& object : _objects) {
        if (object.getType() != Value::Type::MAP) continue;
        const ValueMap& map = object.asValueMap();
        const auto name = map.find("name");
        // An object without a name holds a null one, which never matches a name.
        if (name != map.end() && !name->second.isNull() && name->second.asString() == objectName) return map;
    }
    return ValueMap();
}

}  // namespace stage2d
