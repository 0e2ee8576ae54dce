/*
 * Reads a JSON table of translations into _document when the single instance is first asked for,
 * then answers lookups from memory. The constructor leaves early when the file is absent or empty,
 * and getText() falls back to the key it was given.
 */
#include "app/shell/MenuTextTable.h"

#include "foundation/base/Log.h"
#include "foundation/formats/JsonDocument.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {
constexpr const char* kFileName = "lang";
}  // namespace

MenuTextTable* MenuTextTable::getInstance() {
    static MenuTextTable s_instance;
    return &s_instance;
}

MenuTextTable::MenuTextTable() {
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(kFileName)) {
        log("[WARNING]:not find %s", kFileName);
        return;
    }
    const std::string text = files->getStringFromFile(files->fullPathForFilename(kFileName));
    if (text.empty()) return;
    const formats::JsonReadResult read = formats::readJsonDocument(_document, text);
    if (read.tooDeep) {
        log("[WARNING]:read json file %s failed: %s", kFileName, read.message().c_str());
    } else if (!read) {
        log("[WARNING]:read json file %s failed because of %d", kFileName, static_cast<int>(read.code));
    }
}

// Checks the type at each step, because looking up a member of a value that is not an object is an
// error in rapidjson. An unknown language, an unknown title or a translation that is not a string
// all give the key.
std::string MenuTextTable::getText(const std::string& language, const std::string& key) const {
    if (!_document.IsObject()) return key;
    const auto table = _document.FindMember(language.c_str());
    if (table == _document.MemberEnd() || !table->value.IsObject()) return key;
    const auto text = table->value.FindMember(key.c_str());
    if (text == table->value.MemberEnd() || !text->value.IsString()) return key;
    return std::string(text->value.GetString(), text->value.GetStringLength());
}

}  // namespace stage2d
