/*
 * Loads the project settings from a JSON file into one object, made on demand, that lives until it
 * is purged. A read parses the whole text first and only then hands the known sections to their
 * own readers. Those check the kind of a value before storing it, so a member that is absent or of
 * the wrong kind leaves standing what an earlier read or a setter put there. Later reads therefore
 * layer over earlier ones, except for the screen-size list, which is replaced.
 */
#include "app/shell/ConfigParser.h"

#include <utility>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/formats/JsonDocument.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {

ConfigParser* s_instance = nullptr;

// A port member: an unsigned JSON integer taken as 32 signed bits (so values
// beyond the signed range come out negative and the setter refuses them).
bool readPort(const rapidjson::Value& object, const char* name, int& port) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsUint()) return false;
    port = static_cast<int>(lowBits<uint32_t>(member->value.GetUint()));
    return true;
}

}  // namespace

ConfigParser* ConfigParser::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new ConfigParser();
        s_instance->readConfig();
    }
    return s_instance;
}

ConfigParser* ConfigParser::readFrom(const std::string& path) {
    // An instance that already exists keeps its settings, and the file at the path is layered over
    // them.
    if (s_instance == nullptr) s_instance = new ConfigParser();
    s_instance->readConfig(path);
    return s_instance;
}

void ConfigParser::purge() {
    // Pointers handed out earlier dangle after this, and values put in through the setters are
    // lost with the object. Without an instance the delete does nothing.
    delete s_instance;
    s_instance = nullptr;
}

void ConfigParser::readConfig(const std::string& path) {
    FileUtils* files = FileUtils::getInstance();
    const std::string file = path.empty() ? files->fullPathForFilename("config.json") : path;
    const std::string text = files->getStringFromFile(file);
    if (text.empty()) return;

    // Parsed into a local document, so that a failed parse leaves _document as the last good read
    // left it.
    rapidjson::Document document;
    const formats::JsonReadResult read = formats::readJsonDocument(document, text);
    if (read.tooDeep) {
        log("read json file %s failed: %s", file.c_str(), read.message().c_str());
        return;
    }
    if (!read) {
        log("read json file %s failed because of %d", file.c_str(), static_cast<int>(read.code));
        return;
    }
    _document = std::move(document);
    // Valid JSON with another root, such as an array, has already replaced _document here but
    // changes no setting.
    if (!_document.IsObject()) return;

    const auto init = _document.FindMember("init_cfg");
    if (init != _document.MemberEnd() && init->value.IsObject()) readInitConfig(init->value);
    const auto sizes = _document.FindMember("simulator_screen_size");
    if (sizes != _document.MemberEnd() && sizes->value.IsArray()) readScreenSizes(sizes->value);
    const auto cipher = _document.FindMember("script_cipher");
    if (cipher != _document.MemberEnd() && cipher->value.IsObject()) readScriptCipher(cipher->value);
}

void ConfigParser::readScriptCipher(const rapidjson::Value& cipher) {
    const auto key = cipher.FindMember("key");
    const auto sign = cipher.FindMember("sign");
    // Both or neither: a key without its sign is ignored, so it cannot end up paired with the sign
    // of an earlier read.
    if (key == cipher.MemberEnd() || sign == cipher.MemberEnd() || !key->value.IsString() || !sign->value.IsString())
        return;
    // The explicit length keeps bytes that follow an embedded NUL, which assigning the bare
    // pointer would cut off.
    _scriptKey.assign(key->value.GetString(), key->value.GetStringLength());
    _scriptSign.assign(sign->value.GetString(), sign->value.GetStringLength());
}

void ConfigParser::readInitConfig(const rapidjson::Value& init) {
    const auto width = init.FindMember("width");
    const auto height = init.FindMember("height");
    // One dimension alone changes nothing, so a new width is not mixed with an old height.
    if (width != init.MemberEnd() && height != init.MemberEnd() && width->value.IsUint() && height->value.IsUint()) {
        float w = static_cast<float>(width->value.GetUint());
        float h = static_cast<float>(height->value.GetUint());
        // The longer side becomes the width: 640 by 960 in the file is stored as 960 by 640.
        if (h > w) std::swap(w, h);
        _initViewSize = Size(w, h);
    }
    const auto name = init.FindMember("name");
    if (name != init.MemberEnd() && name->value.IsString()) _viewName = name->value.GetString();
    const auto landscape = init.FindMember("isLandscape");
    if (landscape != init.MemberEnd() && landscape->value.IsBool()) _isLandscape = landscape->value.GetBool();
    const auto entry = init.FindMember("entry");
    if (entry != init.MemberEnd() && entry->value.IsString()) _entryFile = entry->value.GetString();
    int port = 0;
    // readPort writes the shared variable only when it returns true, and the setter runs only
    // then, so one port's value cannot leak into the next.
    if (readPort(init, "consolePort", port)) setConsolePort(port);
    if (readPort(init, "debugPort", port)) setDebugPort(port);
    if (readPort(init, "uploadPort", port)) setUploadPort(port);
    const auto top = init.FindMember("isWindowTop");
    if (top != init.MemberEnd() && top->value.IsBool()) _isWindowTop = top->value.GetBool();
}

void ConfigParser::readScreenSizes(const rapidjson::Value& sizes) {
    // Replaced, not appended: the start-up may read one file twice (through
    // the search paths and again by the project folder's name).
    _screenSizes.clear();
    for (const rapidjson::Value& element : sizes.GetArray()) {
        if (!element.IsObject()) continue;
        const auto title = element.FindMember("title");
        const auto width = element.FindMember("width");
        const auto height = element.FindMember("height");
        if (title == element.MemberEnd() || width == element.MemberEnd() || height == element.MemberEnd()) continue;
        if (!title->value.IsString() || !width->value.IsUint() || !height->value.IsUint()) continue;
        // Unlike the initial view size, the sides are not swapped here: a 640 by 960 entry stays
        // upright.
        _screenSizes.push_back({title->value.GetString(), static_cast<int>(lowBits<uint32_t>(width->value.GetUint())),
                                static_cast<int>(lowBits<uint32_t>(height->value.GetUint()))});
    }
}

void ConfigParser::setConsolePort(int port) {
    if (port > 0) _consolePort = port;
}

void ConfigParser::setUploadPort(int port) {
    if (port > 0) _uploadPort = port;
}

void ConfigParser::setDebugPort(int port) {
    if (port > 0) _debugPort = port;
}

}  // namespace stage2d
