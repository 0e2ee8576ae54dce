/*
 * Implements a tagged value whose tag and variant alternative are set together by the named
 * constructors. Text and containers rely on the variant's own copying, while an engine object is a
 * raw pointer whose reference is counted here: objectValue and the copy constructor retain it,
 * releaseObject gives it back. Moves hand the reference over without touching the count and leave
 * the source as integer 0.
 */
#include "scripting/lua/LuaValue.h"

#include <utility>

#include "foundation/base/Ref.h"

namespace stage2d {

LuaValue::LuaValue() = default;

LuaValue::LuaValue(LuaValueType type, Payload payload) : _type(type), _payload(std::move(payload)) {}

LuaValue LuaValue::intValue(int value) { return {LuaValueType::TypeInt, value}; }
LuaValue LuaValue::floatValue(float value) { return {LuaValueType::TypeFloat, value}; }
LuaValue LuaValue::booleanValue(bool value) { return {LuaValueType::TypeBoolean, value}; }
LuaValue LuaValue::stringValue(const char* value) {
    return {LuaValueType::TypeString, std::string(value != nullptr ? value : "")};
}
LuaValue LuaValue::stringValue(const std::string& value) { return {LuaValueType::TypeString, value}; }
LuaValue LuaValue::dictValue(const LuaValueDict& value) { return {LuaValueType::TypeDict, value}; }
LuaValue LuaValue::arrayValue(const LuaValueArray& value) { return {LuaValueType::TypeArray, value}; }

LuaValue LuaValue::objectValue(Ref* object, const char* objectTypename) {
    return objectValue(object, std::string(objectTypename != nullptr ? objectTypename : ""));
}

LuaValue LuaValue::objectValue(Ref* object, const std::string& objectTypename) {
    LuaValue value(LuaValueType::TypeObject, object);
    value._objectTypename = objectTypename;
    if (object != nullptr) object->retain();
    return value;
}

LuaValue::LuaValue(const LuaValue& other)
    : _type(other._type), _payload(other._payload), _objectTypename(other._objectTypename) {
    // ccobjectValue gives null for the other types and for a null object, so only a real object
    // gains a reference.
    if (Ref* object = ccobjectValue()) object->retain();
}

LuaValue::LuaValue(LuaValue&& other) noexcept
    : _type(other._type), _payload(std::move(other._payload)), _objectTypename(std::move(other._objectTypename)) {
    // The moved-from value no longer owns the reference.
    other._type = LuaValueType::TypeInt;
    // Moving a variant merely copies a raw pointer, so without this reset both values would
    // release the same reference.
    other._payload = 0;
}

LuaValue& LuaValue::operator=(const LuaValue& other) {
    if (this != &other) {
        // The copy retains the new object before the move releases the old one, so assigning a
        // value that holds the same object cannot destroy it in between.
        LuaValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LuaValue& LuaValue::operator=(LuaValue&& other) noexcept {
    if (this != &other) {
        releaseObject();
        _type = other._type;
        _payload = std::move(other._payload);
        _objectTypename = std::move(other._objectTypename);
        other._type = LuaValueType::TypeInt;
        other._payload = 0;
    }
    return *this;
}

LuaValue::~LuaValue() { releaseObject(); }

// Resets to integer 0 as well, so a second call finds no object to release.
void LuaValue::releaseObject() {
    if (Ref* object = ccobjectValue()) object->release();
    _type = LuaValueType::TypeInt;
    _payload = 0;
}

}  // namespace stage2d
