#include "foundation/formats/Properties.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/base/Data.h"
#include "foundation/base/FileAccess.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

namespace stage2d {

namespace {

constexpr int kLineBufferSize = 2048;       // lines are read 2047 characters at a time
constexpr size_t kVariableNameLimit = 255;  // longer variable names are cut
constexpr size_t kCursorAtEnd = SIZE_MAX;
// Nesting and inheritance depth beyond which a file is treated as hostile:
// deeper namespaces are not read, so no recursion can exhaust the stack.
constexpr int kMaxDepth = 64;
constexpr size_t kInheritanceCopyBudget = size_t(64) << 20;  // 64 MiB
constexpr float kDegreesToRadians = 0.017453292f;

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trimmed(const char* begin, const char* end) {
    while (begin < end && isWhiteSpace(*begin)) ++begin;
    while (end > begin && isWhiteSpace(end[-1])) --end;
    return std::string(begin, end);
}

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// "${x}": at least four characters, the variable name between the braces.
bool isVariable(const char* s, size_t length) {
    return length >= 4 && s[0] == '$' && s[1] == '{' && s[length - 1] == '}';
}
bool isVariable(const std::string& s) { return isVariable(s.c_str(), s.size()); }
std::string variableName(const char* s, size_t length) { return std::string(s + 2, length - 3); }

// The line is the end of a "*/" comment when it begins with "*/" or its last
// non-blank characters are "*/".
bool endsComment(const char* line) {
    if (startsWith(line, "*/")) return true;
    const char* end = line + std::strlen(line);
    while (end > line && isWhiteSpace(end[-1])) --end;
    return end - line >= 2 && end[-2] == '*' && end[-1] == '/';
}

bool isHexDigits(const char* s, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

}  // namespace

Properties::Properties(Data* data, ssize_t* dataIdx) : _data(data), _dataIdx(dataIdx) {
    // The root reads until the data ends: a stray "}" does not drop the rest.
    while (!eof()) readProperties();
    rewind();
}

Properties::Properties(Data* data, ssize_t* dataIdx, const std::string& name, const char* id, const char* parentID,
                       Properties* parent, int depth)
    : _data(data), _dataIdx(dataIdx), _namespace(name), _parent(parent), _depth(depth) {
    if (id) _id = id;
    if (parentID) _parentID = parentID;
    readProperties();
    rewind();
}

Properties::Properties(const Properties& copy)
    : _namespace(copy._namespace),
      _id(copy._id),
      _parentID(copy._parentID),
      _properties(copy._properties),
      _parent(copy._parent),
      _depth(copy._depth) {
    setDirectoryPath(copy._dirPath);
    _namespaces.reserve(copy._namespaces.size());
    for (const Properties* child : copy._namespaces) {
        auto* c = new Properties(*child);
        // Copied children belong to the copy: a link into the source tree
        // would dangle once the source goes.
        c->_parent = this;
        _namespaces.push_back(c);
    }
    rewind();
}

Properties::~Properties() {
    delete _dirPath;
    for (Properties* child : _namespaces) delete child;
    delete _variables;
}

Properties* Properties::createNonRefCounted(const std::string& url) {
    if (url.empty()) return nullptr;

    std::string fileString = url;
    std::string namespacePath;
    const size_t hash = url.rfind('#');
    if (hash != std::string::npos) {
        fileString = url.substr(0, hash);
        namespacePath = url.substr(hash + 1);
    }

    Data data = fileAccess().readData(fileString);
    ssize_t dataIdx = 0;
    Properties* properties = new Properties(&data, &dataIdx);
    properties->forgetData();
    properties->resolveInheritance();

    if (!namespacePath.empty()) {
        Properties* found = properties;
        size_t start = 0;
        while (start < namespacePath.size()) {
            size_t end = namespacePath.find('/', start);
            if (end == std::string::npos) end = namespacePath.size();
            if (end > start) {
                const std::string id = namespacePath.substr(start, end - start);
                Properties* next = nullptr;
                for (Properties* child : found->_namespaces) {
                    if (child->_id == id) {
                        next = child;
                        break;
                    }
                }
                if (!next) {
                    delete properties;
                    return nullptr;
                }
                found = next;
            }
            start = end + 1;
        }
        if (found != properties) {
            Properties* copy = found->clone();
            delete properties;
            properties = copy;
        }
    }

    properties->setDirectoryPath(std::string());
    return properties;
}

// ---------------------------------------------------------------------------
// Parsing

bool Properties::eof() const { return !_data || !_dataIdx || *_dataIdx >= _data->getSize(); }

void Properties::skipWhiteSpace() {
    const unsigned char* bytes = _data->getBytes();
    while (!eof() && isWhiteSpace(char(bytes[*_dataIdx]))) ++*_dataIdx;
}

char* Properties::readLine(char* output, int num) {
    if (eof() || num <= 0) return nullptr;
    const unsigned char* bytes = _data->getBytes();
    int count = 0;
    while (count < num - 1 && !eof() && bytes[*_dataIdx] != '\n') output[count++] = char(bytes[(*_dataIdx)++]);
    output[count] = '\0';
    return output;
}

bool Properties::seekFromCurrent(ssize_t offset) {
    const ssize_t target = *_dataIdx + offset;
    if (target < 0 || target > _data->getSize()) return false;
    *_dataIdx = target;
    return true;
}

void Properties::readProperties() {
    char line[kLineBufferSize];
    bool comment = false;

    for (;;) {
        skipWhiteSpace();
        if (eof()) return;
        const ssize_t lineStart = *_dataIdx;
        readLine(line, kLineBufferSize);

        if (comment) {
            if (endsComment(line)) comment = false;
            continue;
        }
        if (startsWith(line, "/*")) {
            comment = true;  // the rest of the opening line is ignored, even a closing "*/"
            continue;
        }
        if (startsWith(line, "//")) continue;

        if (std::strchr(line, '=')) {
            const char* name = line;
            while (*name == '=') ++name;
            if (!*name) return;  // nothing but "=": malformed, ends this body
            const char* separator = std::strchr(name, '=');
            // "name =" with nothing after it is an empty value, not the end of the body.
            const std::string key = trimmed(name, separator ? separator : name + std::strlen(name));
            const std::string value =
                separator ? trimmed(separator + 1, separator + 1 + std::strlen(separator + 1)) : std::string();
            if (isVariable(key)) {
                const std::string variable = variableName(key.c_str(), key.size()).substr(0, kVariableNameLimit);
                setVariable(variable.c_str(), value.c_str());
            } else {
                _properties.emplace_back(key, value);
            }
            continue;
        }

        // A namespace header, the end of a namespace, or "keyword value".
        const size_t lineLength = std::strlen(line);
        const char* const lineEnd = line + lineLength;
        const char* keywordBegin = line;
        while (*keywordBegin && std::strchr(" \t\n{", *keywordBegin)) ++keywordBegin;
        const char* keywordEnd = keywordBegin;
        while (*keywordEnd && !std::strchr(" \t\n{", *keywordEnd)) ++keywordEnd;
        // Trailing blanks (a carriage return, say) are no part of the keyword.
        const std::string keyword = trimmed(keywordBegin, keywordEnd);
        if (keyword.empty() || keyword[0] == '}') return;

        // Id: from behind the keyword up to ":" or "{"; parent id: after ":" up to "{".
        const char* rest = *keywordEnd ? keywordEnd + 1 : keywordEnd;
        if (*keywordEnd == '{') rest = keywordEnd;  // the brace right behind the keyword opens the body
        const char* idBegin = rest;
        while (idBegin < lineEnd && isWhiteSpace(*idBegin)) ++idBegin;
        const bool idOpensBody = *idBegin == '{';
        const char* idEnd = idBegin;
        while (*idEnd && *idEnd != ':' && *idEnd != '{') ++idEnd;
        std::string id = idOpensBody ? std::string() : trimmed(idBegin, idEnd);
        std::string parentID;
        if (!idOpensBody && *idEnd == ':') {
            const char* parentEnd = idEnd + 1;
            while (*parentEnd && *parentEnd != '{') ++parentEnd;
            parentID = trimmed(idEnd + 1, parentEnd);
        }

        const char* openBrace = std::strchr(line, '{');
        bool beginsChild = idOpensBody || openBrace != nullptr;
        if (!beginsChild) {
            skipWhiteSpace();
            if (!eof()) {
                if (_data->getBytes()[*_dataIdx] == '{') {
                    ++*_dataIdx;
                    beginsChild = true;
                }
            }
        }
        if (!beginsChild) {
            _properties.emplace_back(keyword, id);
            continue;
        }

        if (_depth >= kMaxDepth) {
            *_dataIdx = _data->getSize();  // hostile nesting: stop reading
            return;
        }

        // "name id { }" on one line: the child reads an empty body that ends on
        // that "}", then reading continues behind it.
        bool closesOnLine = false;
        if (openBrace) {
            const char* lastNonBlank = lineEnd;
            while (lastNonBlank > line && isWhiteSpace(lastNonBlank[-1])) --lastNonBlank;
            const char* firstClose = std::strchr(line, '}');
            closesOnLine = firstClose && firstClose == lastNonBlank - 1;
            if (closesOnLine) {
                const ssize_t closePosition = lineStart + (firstClose - line);
                if (!seekFromCurrent(closePosition - *_dataIdx)) return;
            }
        }

        auto* child = new Properties(_data, _dataIdx, keyword, id.c_str(), parentID.c_str(), this, _depth + 1);
        _namespaces.push_back(child);
        if (closesOnLine && !seekFromCurrent(1)) return;
    }
}

void Properties::forgetData() {
    _data = nullptr;
    _dataIdx = nullptr;
    for (Properties* child : _namespaces) child->forgetData();
}

// ---------------------------------------------------------------------------
// Inheritance

// State of one inheritance walk over a tree.
struct Properties::InheritanceWalk {
    // The namespaces whose resolution is under way (the cycle guard).
    std::vector<const Properties*> resolving;
    // Children replaced during the walk. They are deleted only when it ends:
    // when inheritance runs in circles ("a : b" with b below a, and b's own
    // parent below b), a resolution further up the stack still works on one.
    std::vector<Properties*> retired;
    // Bytes that copying may still add. Each inheritance copies a whole
    // subtree, so a short file whose namespaces inherit from namespaces that
    // contain the previous ones doubles at every step. Once a step would go
    // past this budget the walk stops: the parent links not yet followed are
    // left unresolved, and no time is spent on further steps.
    size_t copyBudget = kInheritanceCopyBudget;
    bool exhausted = false;
};

// Roughly the memory a namespace and its descendants take.
size_t Properties::footprint() const {
    size_t bytes = sizeof(Properties) + _namespace.size() + _id.size() + _parentID.size();
    for (const Property& property : _properties)
        bytes += sizeof(Property) + property.name.size() + property.value.size();
    for (const Properties* child : _namespaces) bytes += child->footprint();
    return bytes;
}

void Properties::resolveInheritance(const char* id) {
    InheritanceWalk walk;
    resolveInheritance(id, walk);
    for (Properties* p : walk.retired) delete p;
}

void Properties::resolveInheritance(const char* id, InheritanceWalk& walk) {
    std::vector<const Properties*>& resolving = walk.resolving;
    const auto inProgress = [&](const Properties* p) {
        return std::find(resolving.begin(), resolving.end(), p) != resolving.end();
    };
    const auto resolveOne = [&](Properties* derived) {
        // A namespace met again while it is being resolved is an inheritance
        // cycle ("a : b", "b : a"): its parent link is left unresolved.
        if (walk.exhausted || inProgress(derived) || int(resolving.size()) >= kMaxDepth) return;
        resolving.push_back(derived);
        if (!derived->_parentID.empty()) {
            Properties* parent = getNamespace(derived->_parentID.c_str(), false, true);
            if (parent && parent != derived && !inProgress(parent)) {
                resolveInheritance(parent->getId(), walk);
            }
            // Copies of the parent's content and of the derived namespace (the
            // overrides, merged back) are what this step adds at most.
            const size_t cost =
                parent && parent != derived && !inProgress(parent) ? parent->footprint() + derived->footprint() : 0;
            if (cost > walk.copyBudget) walk.exhausted = true;
            if (cost != 0 && !walk.exhausted) {
                walk.copyBudget -= cost;
                // Take the parent's content before the derived namespace loses its
                // children: the parent may be one of them.
                std::vector<Property> inheritedProperties = parent->_properties;
                std::vector<Properties*> inheritedChildren;
                inheritedChildren.reserve(parent->_namespaces.size());
                for (const Properties* child : parent->_namespaces) {
                    auto* copy = new Properties(*child);
                    // Linked to its new home: the parent may be about to go.
                    copy->_parent = derived;
                    inheritedChildren.push_back(copy);
                }
                Properties* overrides = new Properties(*derived);

                walk.retired.insert(walk.retired.end(), derived->_namespaces.begin(), derived->_namespaces.end());
                derived->_namespaces = std::move(inheritedChildren);
                derived->_properties = std::move(inheritedProperties);
                derived->rewind();
                derived->mergeWith(overrides);
                delete overrides;
            }
        }
        derived->resolveInheritance(nullptr, walk);
        resolving.pop_back();
    };

    if (id) {
        if (Properties* derived = getNamespace(id, false, true)) resolveOne(derived);
        return;
    }
    for (size_t i = 0; i < _namespaces.size(); ++i) resolveOne(_namespaces[i]);
}

void Properties::mergeWith(const Properties* overrides) {
    for (const Property& property : overrides->_properties) setString(property.name.c_str(), property.value.c_str());

    for (const Properties* overrideChild : overrides->_namespaces) {
        bool merged = false;
        for (Properties* mine : _namespaces) {
            if (mine->_namespace == overrideChild->_namespace && mine->_id == overrideChild->_id) {
                mine->mergeWith(overrideChild);
                merged = true;
            }
        }
        if (!merged) {
            auto* copy = new Properties(*overrideChild);
            copy->_parent = this;
            _namespaces.push_back(copy);
        }
    }
    rewind();
}

Properties* Properties::clone() const {
    auto* copy = new Properties(*this);
    copy->_parent = nullptr;
    return copy;
}

void Properties::setDirectoryPath(const std::string* path) {
    if (path) {
        setDirectoryPath(*path);
    } else {
        delete _dirPath;
        _dirPath = nullptr;
    }
}

void Properties::setDirectoryPath(const std::string& path) {
    if (_dirPath) {
        *_dirPath = path;
    } else {
        _dirPath = new std::string(path);
    }
}

// ---------------------------------------------------------------------------
// Iteration and look-up

Properties* Properties::getNextNamespace() {
    _namespacesItr = _namespacesItr == kCursorAtEnd ? 0 : _namespacesItr + 1;
    if (_namespacesItr >= _namespaces.size()) {
        _namespacesItr = kCursorAtEnd;
        return nullptr;
    }
    return _namespaces[_namespacesItr];
}

const char* Properties::getNextProperty() {
    _propertiesItr = _propertiesItr == kCursorAtEnd ? 0 : _propertiesItr + 1;
    if (_propertiesItr >= _properties.size()) {
        _propertiesItr = kCursorAtEnd;
        return nullptr;
    }
    return _properties[_propertiesItr].name.c_str();
}

void Properties::rewind() {
    _propertiesItr = kCursorAtEnd;
    _namespacesItr = kCursorAtEnd;
}

Properties* Properties::getNamespace(const char* id, bool searchNames, bool recurse) const {
    if (!id) return nullptr;
    for (Properties* child : _namespaces) {
        if (std::strcmp(searchNames ? child->_namespace.c_str() : child->_id.c_str(), id) == 0) return child;
        if (recurse) {
            if (Properties* found = child->getNamespace(id, searchNames, true)) return found;
        }
    }
    return nullptr;
}

bool Properties::exists(const char* name) const {
    if (!name) return false;
    for (const Property& property : _properties) {
        if (property.name == name) return true;
    }
    return false;
}

Properties::PropertyType Properties::getType(const char* name) const {
    const char* value = getString(name);
    if (!value) return NONE;

    int commas = 0;
    for (const char* p = value; *p; ++p) commas += *p == ',';
    switch (commas) {
        case 0:
            break;
        case 1:
            return VECTOR2;
        case 2:
            return VECTOR3;
        case 3:
            return VECTOR4;
        case 15:
            return MATRIX;
        default:
            return STRING;
    }

    const char* p = value;
    if (*p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return STRING;
    bool point = false;
    for (; *p; ++p) {
        if (*p == '.') {
            if (point) return STRING;
            point = true;
        } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return STRING;
        }
    }
    return NUMBER;
}

const char* Properties::getString(const char* name, const char* defaultValue) const {
    if (name) {
        const size_t length = std::strlen(name);
        if (isVariable(name, length)) return getVariable(variableName(name, length).c_str(), defaultValue);
    }

    const std::string* value = nullptr;
    if (!name) {
        if (_propertiesItr != kCursorAtEnd && _propertiesItr < _properties.size())
            value = &_properties[_propertiesItr].value;
    } else {
        for (const Property& property : _properties) {
            if (property.name == name) {
                value = &property.value;
                break;
            }
        }
    }
    if (!value) return defaultValue;
    if (isVariable(*value)) return getVariable(variableName(value->c_str(), value->size()).c_str(), defaultValue);
    return value->c_str();
}

bool Properties::setString(const char* name, const char* value) {
    const char* text = value ? value : "";
    if (!name) {
        if (_propertiesItr == kCursorAtEnd || _propertiesItr >= _properties.size()) return false;
        _properties[_propertiesItr].value = text;
        return true;
    }
    for (Property& property : _properties) {
        if (property.name == name) {
            property.value = text;
            return true;
        }
    }
    _properties.emplace_back(name, text);
    return true;
}

// ---------------------------------------------------------------------------
// Typed getters

bool Properties::getBool(const char* name, bool defaultValue) const {
    const char* value = getString(name);
    return value ? std::strcmp(value, "true") == 0 : defaultValue;
}

int Properties::getInt(const char* name) const {
    const char* value = getString(name);
    int result = 0;
    if (!value || std::sscanf(value, "%d", &result) != 1) return 0;
    return result;
}

long Properties::getLong(const char* name) const {
    const char* value = getString(name);
    long result = 0;
    if (!value || std::sscanf(value, "%ld", &result) != 1) return 0;
    return result;
}

float Properties::getFloat(const char* name) const {
    const char* value = getString(name);
    float result = 0.0f;
    if (!value || std::sscanf(value, "%f", &result) != 1) return 0.0f;
    return result;
}

bool Properties::getMat4(const char* name, Mat4* out) const {
    if (!out) return false;
    const char* value = getString(name);
    if (value) {
        float m[16];
        const int scanned =
            std::sscanf(value, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &m[0], &m[1], &m[2], &m[3], &m[4],
                        &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]);
        if (scanned == 16) {
            out->set(m);
            return true;
        }
    }
    *out = Mat4::IDENTITY;
    return false;
}

bool Properties::getVec2(const char* name, Vec2* out) const { return parseVec2(getString(name), out); }
bool Properties::getVec3(const char* name, Vec3* out) const { return parseVec3(getString(name), out); }
bool Properties::getVec4(const char* name, Vec4* out) const { return parseVec4(getString(name), out); }

bool Properties::getQuaternionFromAxisAngle(const char* name, Quaternion* out) const {
    return parseAxisAngle(getString(name), out);
}

bool Properties::getColor(const char* name, Vec3* out) const { return parseColor(getString(name), out); }
bool Properties::getColor(const char* name, Vec4* out) const { return parseColor(getString(name), out); }

bool Properties::getPath(const char* name, std::string* path) const {
    const char* value = getString(name);
    if (!value || !path) return false;
    const FileAccess files = fileAccess();
    if (files.exists(value)) {
        *path = value;
        return true;
    }
    for (const Properties* p = this; p; p = p->_parent) {
        if (p->_dirPath && !p->_dirPath->empty()) {
            const std::string candidate = *p->_dirPath + value;
            if (files.exists(candidate)) {
                *path = candidate;
                return true;
            }
        }
    }
    return false;
}

const char* Properties::getVariable(const char* name, const char* defaultValue) const {
    if (!name) return defaultValue;
    for (const Properties* p = this; p; p = p->_parent) {
        if (!p->_variables) continue;
        for (const Property& variable : *p->_variables) {
            if (variable.name == name) return variable.value.c_str();
        }
    }
    return defaultValue;
}

void Properties::setVariable(const char* name, const char* value) {
    if (!name) return;
    const char* text = value ? value : "";
    // The variable of the farthest ancestor that has one by this name wins.
    Property* found = nullptr;
    for (Properties* p = this; p; p = p->_parent) {
        if (!p->_variables) continue;
        for (Property& variable : *p->_variables) {
            if (variable.name == name) {
                found = &variable;
                break;
            }
        }
    }
    if (found) {
        found->value = text;
        return;
    }
    if (!_variables) _variables = new std::vector<Property>();
    _variables->emplace_back(name, text);
}

// ---------------------------------------------------------------------------
// Parsers of text values

bool Properties::parseVec2(const char* str, Vec2* out) {
    float x = 0.0f, y = 0.0f;
    if (str && std::sscanf(str, "%f,%f", &x, &y) == 2) {
        if (out) out->set(x, y);
        return true;
    }
    if (out) out->set(0.0f, 0.0f);
    return false;
}

bool Properties::parseVec3(const char* str, Vec3* out) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (str && std::sscanf(str, "%f,%f,%f", &x, &y, &z) == 3) {
        if (out) out->set(x, y, z);
        return true;
    }
    if (out) out->set(0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseVec4(const char* str, Vec4* out) {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    if (str && std::sscanf(str, "%f,%f,%f,%f", &x, &y, &z, &w) == 4) {
        if (out) out->set(x, y, z, w);
        return true;
    }
    if (out) out->set(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseAxisAngle(const char* str, Quaternion* out) {
    float x = 0.0f, y = 0.0f, z = 0.0f, angle = 0.0f;
    if (str && std::sscanf(str, "%f,%f,%f,%f", &x, &y, &z, &angle) == 4) {
        if (out) out->set(Vec3(x, y, z), angle * kDegreesToRadians);
        return true;
    }
    if (out) out->set(0.0f, 0.0f, 0.0f, 1.0f);
    return false;
}

bool Properties::parseColor(const char* str, Vec3* out) {
    if (str && std::strlen(str) == 7 && str[0] == '#' && isHexDigits(str + 1, 6)) {
        unsigned int color = 0;
        if (std::sscanf(str + 1, "%x", &color) == 1) {
            if (out) {
                out->set(float((color & 0xff0000) >> 16) / 255.0f, float((color & 0x00ff00) >> 8) / 255.0f,
                         float(color & 0x0000ff) / 255.0f);
            }
            return true;
        }
    }
    if (out) out->set(0.0f, 0.0f, 0.0f);
    return false;
}

bool Properties::parseColor(const char* str, Vec4* out) {
    if (str && std::strlen(str) == 9 && str[0] == '#' && isHexDigits(str + 1, 8)) {
        unsigned int color = 0;
        if (std::sscanf(str + 1, "%x", &color) == 1) {
            if (out) {
                out->set(float((color & 0xff000000) >> 24) / 255.0f, float((color & 0x00ff0000) >> 16) / 255.0f,
                         float((color & 0x0000ff00) >> 8) / 255.0f, float(color & 0x000000ff) / 255.0f);
            }
            return true;
        }
    }
    if (out) out->set(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

}  // namespace stage2d
