/*
 * Answers requests for named values from the PreferenceStore while moving values out of an older
 * XML file as they are asked for. A getter looks in that file first; a value it can read there
 * wins over the store's, is stored and flushed, and is then deleted from the file. A setter
 * deletes the file's element before it stores, so the old value cannot come back. The file's path
 * is static state that getInstance() fills in, and until then the file counts as absent.
 */
#include "platform/UserDefault.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "platform/PreferenceStore.h"

namespace stage2d {

namespace {

UserDefault* s_userDefault = nullptr;
std::string s_legacyFilePath;
// Stays true after destroyInstance(), so a later instance reuses the path.
bool s_legacyPathComputed = false;

// A key's element in the legacy file, with the document it lives in.
struct LegacyEntry {
    // The document owns the element, so the two travel together. An entry with both null means
    // that the key has no legacy value.
    std::unique_ptr<tinyxml2::XMLDocument> document;
    tinyxml2::XMLElement* element = nullptr;

    explicit operator bool() const { return element != nullptr; }
    // The element's text, or null when it has no first child.
    const char* value() const {
        // The entry must have tested true, since `element` is followed unchecked. The returned
        // text lives in the document, so getters convert or copy it before a migration deletes the
        // element.
        const tinyxml2::XMLNode* child = element->FirstChild();
        return child == nullptr ? nullptr : child->Value();
    }
};

// Reads and parses the file on each call and caches nothing, so it sees what the last removal
// wrote. Without a file the cost is one existence check.
LegacyEntry findLegacyEntry(const char* key) {
    LegacyEntry entry;
    if (key == nullptr || !UserDefault::isXMLFileExist()) {
        return entry;
    }
    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string content = fileUtils->getStringFromFile(s_legacyFilePath);
    if (content.empty()) {
        log("can not read xml file");
        return entry;
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    document->Parse(content.data(), content.size());
    tinyxml2::XMLElement* root = document->FirstChildElement();
    if (root == nullptr) {
        log("read root node error");
        return entry;
    }
    // Values are direct children of the root, whose own name is not checked.
    tinyxml2::XMLElement* element = root->FirstChildElement();
    if (element == nullptr) {
        // The file holds no more values.
        fileUtils->removeFile(s_legacyFilePath);
        return entry;
    }
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (std::strcmp(element->Name(), key) == 0) {
            // Moving the unique_ptr changes the owner but not the document's address, so `element`
            // stays valid.
            entry.document = std::move(document);
            entry.element = element;
            return entry;
        }
    }
    return entry;
}

// Deletes the element and saves the rest of the document over the legacy file,
// or deletes the file once it holds no more values.
void removeLegacyEntry(LegacyEntry& entry) {
    // The parent is fetched first, because DeleteChild destroys the element. Clearing the pointer
    // afterwards makes the entry test false instead of dangling.
    tinyxml2::XMLNode* parent = entry.element->Parent();
    parent->DeleteChild(entry.element);
    entry.element = nullptr;
    if (parent->FirstChildElement() == nullptr) {
        FileUtils::getInstance()->removeFile(s_legacyFilePath);
        entry.document.reset();
        return;
    }
    // Without a FILE the printer collects the text in memory. CStrSize() counts the terminating
    // zero, hence the - 1 below.
    tinyxml2::XMLPrinter printer(nullptr, false);
    entry.document->Print(&printer);
    FileUtils::getInstance()->writeStringToFile(
        std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)), s_legacyFilePath);
    entry.document.reset();
}

// Drops the key's legacy element, if any (setters and deletion).
void dropLegacyEntry(const char* key) {
    LegacyEntry entry = findLegacyEntry(key);
    if (entry) {
        removeLegacyEntry(entry);
    }
}

PreferenceStore& store() { return PreferenceStore::shared(); }

// Moves a legacy value into the user defaults: `put` stores it, the store is
// flushed, and only a successful flush removes the legacy element, so a full
// disk loses nothing (the next read tries again).
template <typename Put>
void migrateLegacyEntry(LegacyEntry& entry, Put put) {
    // Must come before the flush, which can save only what the store already holds.
    put();
    if (store().flush()) {
        removeLegacyEntry(entry);
    } else {
        log("UserDefault: the preferences could not be written; the value stays in %s", s_legacyFilePath.c_str());
    }
}

}  // namespace

UserDefault::~UserDefault() = default;

UserDefault* UserDefault::getInstance() {
    // Kept apart from the instance because the static file functions need only the path.
    if (!s_legacyPathComputed) {
        s_legacyFilePath = PlatformFolders::getCachesFolder() + "/" + "UserDefault.xml";
        s_legacyPathComputed = true;
    }
    if (s_userDefault == nullptr) {
        // Out of memory gives null instead of an exception; the next call then tries again.
        s_userDefault = new (std::nothrow) UserDefault();
    }
    return s_userDefault;
}

void UserDefault::destroyInstance() {
    // Deleting null does nothing, so a second call is harmless. The reset pointer lets
    // getInstance() build a new object; the values live in the store and not in this one.
    delete s_userDefault;
    s_userDefault = nullptr;
}

// Empty until getInstance() has run for the first time.
const std::string& UserDefault::getXMLFilePath() { return s_legacyFilePath; }

bool UserDefault::isXMLFileExist() {
    return !s_legacyFilePath.empty() && FileUtils::getInstance()->isFileExist(s_legacyFilePath);
}

// Getters: a legacy value is migrated (stored, flushed and, once flushed,
// dropped from the file) and returned; otherwise the user defaults answer.

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            // Only the exact text "true" counts; "1" or "True" migrates as false.
            const bool value = std::strcmp(text, "true") == 0;
            migrateLegacyEntry(entry, [&] { store().setBool(key, value); });
            return value;
        }
        // An element without content holds no value: it is dropped from the file and the store
        // answers below.
        removeLegacyEntry(entry);
    }
    // findLegacyEntry accepts a null key and finds nothing, so the test is needed only before the
    // store is asked.
    if (key == nullptr) {
        return defaultValue;
    }
    // The default is returned when the store has no value, but it is not stored.
    return store().getBool(key).value_or(defaultValue);
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            // atoi reads the leading digits only: "12abc" migrates as 12, and text without a
            // number as 0.
            const int value = std::atoi(text);
            migrateLegacyEntry(entry, [&] { store().setInt(key, value); });
            return value;
        }
        removeLegacyEntry(entry);
    }
    if (key == nullptr) {
        return defaultValue;
    }
    return store().getInt(key).value_or(defaultValue);
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            // Narrowed before it is stored, so the migrated value and the returned one are the
            // same float.
            const auto value = static_cast<float>(std::atof(text));
            migrateLegacyEntry(entry, [&] { store().setFloat(key, value); });
            return value;
        }
        removeLegacyEntry(entry);
    }
    if (key == nullptr) {
        return defaultValue;
    }
    return store().getFloat(key).value_or(defaultValue);
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            const double value = std::atof(text);
            migrateLegacyEntry(entry, [&] { store().setDouble(key, value); });
            return value;
        }
        removeLegacyEntry(entry);
    }
    if (key == nullptr) {
        return defaultValue;
    }
    return store().getDouble(key).value_or(defaultValue);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            // Copied now, because the migration deletes the element that owns `text`.
            const std::string value = text;
            migrateLegacyEntry(entry, [&] { store().setString(key, value); });
            return value;
        }
        removeLegacyEntry(entry);
    }
    if (key == nullptr) {
        return defaultValue;
    }
    return store().getString(key).value_or(defaultValue);
}

Data UserDefault::getDataForKey(const char* key, const Data& defaultValue) {
    if (LegacyEntry entry = findLegacyEntry(key)) {
        if (const char* text = entry.value()) {
            // Receives a buffer that this function has to release with std::free, after
            // value.copy() has taken the bytes. A pointer still null after the call is treated as
            // text that could not be decoded.
            unsigned char* decoded = nullptr;
            const int length = base64Decode(reinterpret_cast<const unsigned char*>(text),
                                            static_cast<unsigned int>(std::strlen(text)), &decoded);
            if (decoded != nullptr) {
                Data value;
                value.copy(decoded, length);
                std::free(decoded);
                migrateLegacyEntry(
                    entry, [&] { store().setData(key, value.getBytes(), static_cast<size_t>(value.getSize())); });
                return value;
            }
            // Not base64: the value stays in the file and the user defaults answer.
        } else {
            removeLegacyEntry(entry);
        }
    }
    if (key == nullptr) {
        return defaultValue;
    }
    const auto bytes = store().getData(key);
    // Tests for presence, not size, so a stored value without bytes is not replaced by the
    // default.
    if (!bytes) {
        return defaultValue;
    }
    Data value;
    value.copy(reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<ssize_t>(bytes->size()));
    return value;
}

// Setters: a legacy value under the key is dropped, not migrated.

void UserDefault::setBoolForKey(const char* key, bool value) {
    if (key == nullptr) {
        return;
    }
    // Has to be done in each setter: getters prefer the file, so an element left there would hide
    // the new value and then overwrite it in the store.
    dropLegacyEntry(key);
    store().setBool(key, value);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    store().setInt(key, value);
}

void UserDefault::setFloatForKey(const char* key, float value) {
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    store().setFloat(key, value);
}

void UserDefault::setDoubleForKey(const char* key, double value) {
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    store().setDouble(key, value);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    store().setString(key, value);
}

void UserDefault::setDataForKey(const char* key, const Data& value) {
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    // A negative size is raised to 0, because the cast to size_t would turn -1 into a huge length.
    store().setData(key, value.getBytes(), static_cast<size_t>(value.getSize() > 0 ? value.getSize() : 0));
}

void UserDefault::flush() { store().flush(); }

void UserDefault::deleteValueForKey(const char* key) {
    if (key == nullptr) {
        return;
    }
    // Both places are cleared, since the next getter would find an element left in the file and
    // store it again. Unlike the setters, deletion also asks for a flush at once.
    dropLegacyEntry(key);
    store().remove(key);
    flush();
}

// The forms without a default pass a fixed one and take the same path, migration included.
bool UserDefault::getBoolForKey(const char* key) { return getBoolForKey(key, false); }

int UserDefault::getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }

float UserDefault::getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }

double UserDefault::getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }

std::string UserDefault::getStringForKey(const char* key) { return getStringForKey(key, ""); }

Data UserDefault::getDataForKey(const char* key) { return getDataForKey(key, Data::Null); }

}  // namespace stage2d
