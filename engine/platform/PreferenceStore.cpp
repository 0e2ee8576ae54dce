#include "platform/PreferenceStore.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/AtomicFile.h"
#include "platform/PlatformFolders.h"
#include "platform/PropertyList.h"

namespace stage2d {

namespace {

bool isValidKey(const std::string& key) {
    std::string scratch;
    return plist::appendEscaped(scratch, key);
}

}  // namespace

std::optional<PreferenceStore::Entry> PreferenceStore::parseEntry(const tinyxml2::XMLElement* element) {
    const char* valueText = element->GetText();
    const std::string text = valueText == nullptr ? "" : valueText;
    const char* name = element->Name();
    Entry entry;
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        entry.kind = Kind::Boolean;
        entry.integer = name[0] == 't' ? 1 : 0;
    } else if (std::strcmp(name, "integer") == 0) {
        entry.kind = Kind::Integer;
        entry.integer = std::strtoll(text.c_str(), nullptr, 10);
    } else if (std::strcmp(name, "real") == 0) {
        entry.kind = Kind::Real;
        entry.real = std::strtod(text.c_str(), nullptr);
    } else if (std::strcmp(name, "string") == 0) {
        entry.kind = Kind::String;
        entry.text = text;
    } else if (std::strcmp(name, "data") == 0) {
        entry.kind = Kind::Bytes;
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<unsigned int>(text.size()), &decoded);
        if (decoded == nullptr) {
            return std::nullopt;
        }
        entry.text.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
        std::free(decoded);
    } else {
        return std::nullopt;
    }
    return entry;
}

PreferenceStore& PreferenceStore::shared() {
    static PreferenceStore store(PlatformFolders::getConfigFolder() + "/preferences.plist");
    return store;
}

PreferenceStore::PreferenceStore(std::string filePath) : _filePath(std::move(filePath)) {}

PreferenceStore::~PreferenceStore() {
    std::lock_guard<std::mutex> lock(_mutex);
    flushLocked();
}

void PreferenceStore::loadLocked() const {
    if (_loaded) {
        return;
    }
    _loaded = true;
    std::ifstream file(_filePath, std::ios::binary);
    if (!file) {
        return;  // no preferences yet
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLElement* dict = nullptr;
    if (document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr) {
        dict = document.RootElement()->FirstChildElement("dict");
    }
    if (dict == nullptr) {
        log("UserDefault: %s is not a preferences file; starting empty", _filePath.c_str());
        return;
    }
    for (const tinyxml2::XMLElement* element = dict->FirstChildElement(); element != nullptr;) {
        if (std::strcmp(element->Name(), "key") != 0) {
            element = element->NextSiblingElement();
            continue;
        }
        const tinyxml2::XMLElement* valueElement = element->NextSiblingElement();
        if (valueElement == nullptr) {
            break;
        }
        if (std::strcmp(valueElement->Name(), "key") == 0) {
            element = valueElement;  // a key without a value
            continue;
        }
        const char* keyText = element->GetText();
        if (auto entry = parseEntry(valueElement)) {
            _entries[keyText == nullptr ? "" : keyText] = std::move(*entry);
        }
        element = valueElement->NextSiblingElement();
    }
}

void PreferenceStore::storeLocked(const std::string& key, Entry entry) {
    if (!isValidKey(key)) {
        return;
    }
    loadLocked();
    _entries[key] = std::move(entry);
    _dirty = true;
}

void PreferenceStore::setBool(const std::string& key, bool value) {
    Entry entry;
    entry.kind = Kind::Boolean;
    entry.integer = value ? 1 : 0;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setInt(const std::string& key, int value) {
    Entry entry;
    entry.kind = Kind::Integer;
    entry.integer = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setFloat(const std::string& key, float value) { setDouble(key, static_cast<double>(value)); }

void PreferenceStore::setDouble(const std::string& key, double value) {
    Entry entry;
    entry.kind = Kind::Real;
    entry.real = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setString(const std::string& key, const std::string& value) {
    std::string scratch;
    if (!plist::appendEscaped(scratch, value)) {
        log("UserDefault: a string that is not valid UTF-8 text is not stored");
        return;
    }
    Entry entry;
    entry.kind = Kind::String;
    entry.text = value;
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

void PreferenceStore::setData(const std::string& key, const unsigned char* bytes, size_t size) {
    Entry entry;
    entry.kind = Kind::Bytes;
    if (bytes != nullptr && size > 0) {
        entry.text.assign(reinterpret_cast<const char*>(bytes), size);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, std::move(entry));
}

std::optional<double> PreferenceStore::numberLocked(const std::string& key) const {
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end()) {
        return std::nullopt;
    }
    switch (it->second.kind) {
        case Kind::Boolean:
        case Kind::Integer:
            return static_cast<double>(it->second.integer);
        case Kind::Real:
            return it->second.real;
        default:
            return std::nullopt;
    }
}

std::optional<bool> PreferenceStore::getBool(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto number = numberLocked(key);
    if (!number) {
        return std::nullopt;
    }
    return *number != 0;
}

std::optional<int> PreferenceStore::getInt(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto number = numberLocked(key);
    if (!number) {
        return std::nullopt;
    }
    return saturateToInt32(*number);
}

std::optional<float> PreferenceStore::getFloat(const std::string& key) const {
    const auto number = getDouble(key);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<float>(*number);
}

std::optional<double> PreferenceStore::getDouble(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return numberLocked(key);
}

std::optional<std::string> PreferenceStore::getString(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end() || it->second.kind != Kind::String) {
        return std::nullopt;
    }
    return it->second.text;
}

std::optional<std::string> PreferenceStore::getData(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    const auto it = _entries.find(key);
    if (it == _entries.end() || it->second.kind != Kind::Bytes) {
        return std::nullopt;
    }
    return it->second.text;
}

void PreferenceStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
    if (_entries.erase(key) > 0) {
        _dirty = true;
    }
}

bool PreferenceStore::flush() {
    std::lock_guard<std::mutex> lock(_mutex);
    return flushLocked();
}

bool PreferenceStore::flushLocked() {
    if (!_dirty) {
        return true;
    }
    std::string document = plist::kDocumentHead;
    document += "<dict>\n";
    for (const auto& [key, entry] : _entries) {
        document += "\t<key>";
        plist::appendEscaped(document, key);  // checked when stored
        document += "</key>\n\t";
        switch (entry.kind) {
            case Kind::Boolean:
                document += entry.integer != 0 ? "<true/>\n" : "<false/>\n";
                break;
            case Kind::Integer:
                document += "<integer>" + std::to_string(entry.integer) + "</integer>\n";
                break;
            case Kind::Real:
                document += "<real>" + plist::formatReal(entry.real) + "</real>\n";
                break;
            case Kind::String:
                document += "<string>";
                plist::appendEscaped(document, entry.text);
                document += "</string>\n";
                break;
            case Kind::Bytes: {
                char* encoded = nullptr;
                base64Encode(reinterpret_cast<const unsigned char*>(entry.text.data()),
                             static_cast<unsigned int>(entry.text.size()), &encoded);
                if (encoded == nullptr) {
                    return false;
                }
                document += "<data>";
                document += encoded;
                document += "</data>\n";
                std::free(encoded);
                break;
            }
        }
    }
    document += "</dict>\n";
    document += plist::kDocumentTail;
    const auto slash = _filePath.rfind('/');
    const bool folderReady = slash == std::string::npos || slash == 0 ||
                             PlatformFolders::ensureFolder(_filePath.substr(0, slash));
    if (!folderReady || !writeFileAtomically(_filePath, document.data(), document.size())) {
        log("UserDefault: can not write %s", _filePath.c_str());
        return false;
    }
    _dirty = false;
    return true;
}

}  // namespace stage2d
