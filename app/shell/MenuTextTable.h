#pragma once

#include <string>

#include <rapidjson/document.h>

namespace stage2d {

// The player's menu titles in other languages, from the JSON file "lang"
// found through the search paths: { "<language>": { "<English title>": "<translation>" } }.
// Loaded once, on first use; a missing or malformed file is logged once and
// every title then stays as given. Main thread only.
class MenuTextTable {
public:
    static MenuTextTable* getInstance();

    // The translation of `key` into `language`, or `key` itself.
    std::string getText(const std::string& language, const std::string& key) const;

private:
    MenuTextTable();
    rapidjson::Document _document;
};

}  // namespace stage2d
