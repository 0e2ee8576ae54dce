#pragma once
// Field readers of the skeleton and atlas documents: a missing field or one of
// another type gives the default, so optional fields need no checks at the call.

#include <string>

#include <rapidjson/document.h>

namespace stage2d::skeleton::json {

inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

inline std::string stringField(const rapidjson::Value& object, const char* name, const char* fallback = "") {
    const auto* value = member(object, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : fallback;
}

inline float floatField(const rapidjson::Value& object, const char* name, float fallback) {
    const auto* value = member(object, name);
    return value && value->IsNumber() ? value->GetFloat() : fallback;
}

inline int intField(const rapidjson::Value& object, const char* name, int fallback) {
    const auto* value = member(object, name);
    return value && value->IsInt() ? value->GetInt() : fallback;
}

inline bool boolField(const rapidjson::Value& object, const char* name, bool fallback) {
    const auto* value = member(object, name);
    return value && value->IsBool() ? value->GetBool() : fallback;
}

}  // namespace stage2d::skeleton::json
