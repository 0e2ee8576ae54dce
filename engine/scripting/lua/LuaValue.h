#pragma once
// A tagged value that native code builds when it hands structured data to a
// script function: numbers, booleans, text, nested tables and engine objects.
// The script stack pushes it as the matching Lua value (LuaStack::pushLuaValue).
//
// Text, dictionaries and arrays are owned deep copies; an object is retained
// for as long as any copy of the value lives.

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace stage2d {

class Ref;
class LuaValue;

using LuaValueDict = std::map<std::string, LuaValue>;
using LuaValueArray = std::vector<LuaValue>;

enum class LuaValueType : int {
    TypeInt = 0,
    TypeFloat = 1,
    TypeBoolean = 2,
    TypeString = 3,
    TypeDict = 4,
    TypeArray = 5,
    TypeObject = 6,
};

class LuaValue {
public:
    static LuaValue intValue(int value);
    static LuaValue floatValue(float value);
    static LuaValue booleanValue(bool value);
    // A null pointer gives the empty text.
    static LuaValue stringValue(const char* value);
    static LuaValue stringValue(const std::string& value);
    static LuaValue dictValue(const LuaValueDict& value);
    static LuaValue arrayValue(const LuaValueArray& value);
    // Retains the object; `objectTypename` is the script type to push it under
    // when its class has none registered.
    static LuaValue objectValue(Ref* object, const char* objectTypename);
    static LuaValue objectValue(Ref* object, const std::string& objectTypename);

    // An integer 0.
    LuaValue();
    LuaValue(const LuaValue& other);
    LuaValue(LuaValue&& other) noexcept;
    LuaValue& operator=(const LuaValue& other);
    LuaValue& operator=(LuaValue&& other) noexcept;
    ~LuaValue();

    LuaValueType getType() const { return _type; }
    const std::string& getObjectTypename() const { return _objectTypename; }

    int intValue() const { return std::get<int>(_payload); }
    float floatValue() const { return std::get<float>(_payload); }
    bool booleanValue() const { return std::get<bool>(_payload); }
    const std::string& stringValue() const { return std::get<std::string>(_payload); }
    const LuaValueDict& dictValue() const { return std::get<LuaValueDict>(_payload); }
    const LuaValueArray& arrayValue() const { return std::get<LuaValueArray>(_payload); }
    Ref* ccobjectValue() const { return _type == LuaValueType::TypeObject ? std::get<Ref*>(_payload) : nullptr; }

private:
    using Payload = std::variant<int, float, bool, std::string, LuaValueDict, LuaValueArray, Ref*>;

    LuaValue(LuaValueType type, Payload payload);
    void releaseObject();

    LuaValueType _type = LuaValueType::TypeInt;
    Payload _payload = 0;
    std::string _objectTypename;
};

}  // namespace stage2d
