#pragma once
// The engine's one way of reading a JSON document (project configuration,
// hot-update manifests, menu texts). rapidjson builds and writes documents
// recursively, so a file of nothing but "[" would exhaust the stack: every
// document is read without recursion and refused past one nesting depth, far
// beyond what any of these files holds.

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

namespace stage2d::formats {

// Arrays and objects inside each other, the outermost counting as 1.
constexpr int kJsonNestingLimit = 256;

struct JsonReadResult {
    rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
    size_t offset = 0;     // where reading stopped, in bytes
    bool tooDeep = false;  // nested beyond kJsonNestingLimit (code is then kParseErrorTermination)

    explicit operator bool() const { return code == rapidjson::kParseErrorNone; }
    // "" when the document was read, otherwise why not and where, e.g.
    // "arrays and objects nested deeper than 256 levels at offset 256".
    std::string message() const;
};

// Replaces `document` with the one in `text`; on failure the document is null.
JsonReadResult readJsonDocument(rapidjson::Document& document, const char* text, size_t length);
inline JsonReadResult readJsonDocument(rapidjson::Document& document, const std::string& text) {
    return readJsonDocument(document, text.data(), text.size());
}

}  // namespace stage2d::formats
