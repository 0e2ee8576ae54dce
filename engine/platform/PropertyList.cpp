#include "platform/PropertyList.h"

#include <tinyxml2.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace stage2d::plist {

const char* const kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
const char* const kDocumentTail = "</plist>\n";

namespace {

// The XML library refuses elements nested TINYXML2_MAX_ELEMENT_DEPTH deep; the
// deepest element of a document is <plist>, the containers, then a scalar.
static_assert(kMaxNestingDepth + 2 < TINYXML2_MAX_ELEMENT_DEPTH,
              "the XML library must read every document the writer produces");

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(const char* text) {
    if (text == nullptr) {
        return {};
    }
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isSpace(*begin)) {
        ++begin;
    }
    while (end > begin && isSpace(end[-1])) {
        --end;
    }
    return std::string(begin, end);
}

// Decimal or 0x-hexadecimal, optionally signed, within 64 bits; the value kept
// is its low 32 bits read as signed, as a 32-bit int conversion would.
bool parseInteger(const char* text, int& out) {
    const std::string s = trimmed(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    const auto result = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        return false;
    }
    const uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    out = static_cast<int>(static_cast<uint32_t>(bits));
    return true;
}

bool parseReal(const char* text, double& out) {
    const std::string s = trimmed(text);
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) {
        return false;
    }
    out = value;  // overflow gives ±infinity, as the text asks
    return true;
}

const char* textOf(const tinyxml2::XMLElement* element) {
    const char* text = element->GetText();
    return text == nullptr ? "" : text;
}

bool readElement(const tinyxml2::XMLElement* element, Value& out, int depth);

// `depth` counts the containers around an element; a container adds one.
bool readDict(const tinyxml2::XMLElement* element, Value& out, int depth) {
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    ValueMap map;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "key") != 0) {
            return false;
        }
        const tinyxml2::XMLElement* valueElement = child->NextSiblingElement();
        if (valueElement == nullptr) {
            return false;
        }
        Value value;
        if (!readElement(valueElement, value, depth + 1)) {
            return false;
        }
        map[textOf(child)] = std::move(value);  // a repeated key: the later entry wins
        child = valueElement;
    }
    out = std::move(map);
    return true;
}

bool readArray(const tinyxml2::XMLElement* element, Value& out, int depth) {
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    ValueVector vector;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        Value value;
        if (!readElement(child, value, depth + 1)) {
            return false;
        }
        vector.push_back(std::move(value));
    }
    out = std::move(vector);
    return true;
}

bool readElement(const tinyxml2::XMLElement* element, Value& out, int depth) {
    const char* name = element->Name();
    if (std::strcmp(name, "dict") == 0) {
        return readDict(element, out, depth);
    }
    if (std::strcmp(name, "array") == 0) {
        return readArray(element, out, depth);
    }
    if (std::strcmp(name, "string") == 0) {
        out = std::string(textOf(element));
        return true;
    }
    if (std::strcmp(name, "integer") == 0) {
        int value = 0;
        if (!parseInteger(element->GetText(), value)) {
            return false;
        }
        out = value;
        return true;
    }
    if (std::strcmp(name, "real") == 0) {
        double value = 0;
        if (!parseReal(element->GetText(), value)) {
            return false;
        }
        out = value;
        return true;
    }
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        out = name[0] == 't';
        return true;
    }
    if (std::strcmp(name, "data") == 0 || std::strcmp(name, "date") == 0) {
        out = Value();  // no Value type holds them
        return true;
    }
    return false;
}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

bool writeElement(const Value& value, std::string& out, int depth);

// Both start at the current indentation, which the caller has written.
// `depth` counts the containers around the one being written, as in reading.
bool writeVector(const ValueVector& vector, std::string& out, int depth) {
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    if (vector.empty()) {
        out += "<array/>\n";
        return true;
    }
    out += "<array>\n";
    for (const Value& element : vector) {
        if (!writeElement(element, out, depth + 1)) {
            return false;
        }
    }
    indent(out, depth);
    out += "</array>\n";
    return true;
}

bool writeMap(const ValueMap& map, std::string& out, int depth) {
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    if (map.empty()) {
        out += "<dict/>\n";
        return true;
    }
    out += "<dict>\n";
    for (const auto& [key, element] : map) {
        indent(out, depth + 1);
        out += "<key>";
        if (!appendEscaped(out, key)) {
            return false;
        }
        out += "</key>\n";
        if (!writeElement(element, out, depth + 1)) {
            return false;
        }
    }
    indent(out, depth);
    out += "</dict>\n";
    return true;
}

bool writeElement(const Value& value, std::string& out, int depth) {
    indent(out, depth);
    switch (value.getType()) {
        case Value::Type::BYTE:
        case Value::Type::INTEGER:
            out += "<integer>" + std::to_string(value.asInt()) + "</integer>\n";
            return true;
        case Value::Type::UNSIGNED:
            out += "<integer>" + std::to_string(value.asUnsignedInt()) + "</integer>\n";
            return true;
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            out += "<real>" + formatReal(value.asDouble()) + "</real>\n";
            return true;
        case Value::Type::BOOLEAN:
            out += value.asBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::STRING:
            out += "<string>";
            if (!appendEscaped(out, value.asString())) {
                return false;
            }
            out += "</string>\n";
            return true;
        case Value::Type::VECTOR:
            return writeVector(value.asValueVector(), out, depth);
        case Value::Type::MAP:
            return writeMap(value.asValueMap(), out, depth);
        case Value::Type::NONE:
        case Value::Type::INT_KEY_MAP:
            return false;
    }
    return false;
}

// Length of the UTF-8 sequence at `s` (within `n` bytes), 0 when it is not a
// valid, shortest-form encoding of a scalar value.
size_t utf8SequenceLength(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    size_t length;
    uint32_t codePoint;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (length > n) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (s[i] & 0x3F);
    }
    static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

bool appendEscaped(std::string& out, const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '\r':
                    out += "&#13;";
                    break;  // a raw one would read back as a line feed
                case '\t':
                case '\n':
                    out += static_cast<char>(c);
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        return false;
                    }
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(s + i, n - i);
        if (length == 0) {
            return false;
        }
        out.append(text, i, length);
        i += length;
    }
    return true;
}

bool isValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const size_t length = utf8SequenceLength(s + i, n - i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string formatReal(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+infinity" : "-infinity";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool read(const char* bytes, size_t size, Value& root) {
    root = Value();
    if (bytes == nullptr || size == 0) {
        return false;
    }
    // The XML library stops at a zero byte; anything but zeros after one
    // would be dropped silently, so it makes the document malformed.
    if (const void* zero = std::memchr(bytes, '\0', size)) {
        for (const char* p = static_cast<const char*>(zero); p < bytes + size; ++p) {
            if (*p != '\0') {
                return false;
            }
        }
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes, size) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* element = document.RootElement();
    if (element == nullptr) {
        return false;
    }
    if (std::strcmp(element->Name(), "plist") == 0) {
        element = element->FirstChildElement();
        if (element == nullptr) {
            return false;
        }
    }
    Value value;
    if (!readElement(element, value, 0)) {
        return false;
    }
    root = std::move(value);
    return true;
}

bool write(const ValueMap& root, std::string& out) {
    std::string document = kDocumentHead;
    if (!writeMap(root, document, 0)) {
        return false;
    }
    document += kDocumentTail;
    out = std::move(document);
    return true;
}

bool write(const ValueVector& root, std::string& out) {
    std::string document = kDocumentHead;
    if (!writeVector(root, document, 0)) {
        return false;
    }
    document += kDocumentTail;
    out = std::move(document);
    return true;
}

}  // namespace stage2d::plist
