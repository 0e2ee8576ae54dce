/*
 * Turns the environment's locale variables into a language code, and a code into the engine's enum
 * value. A variable's value is cut down to its leading letters, and one that yields no code passes
 * the search on to the next variable. Both steps fall back to English, so neither reports a
 * failure to its caller.
 */
#include "platform/desktop/PreferredLanguage.h"

#include <cstdlib>

namespace stage2d {

namespace {

// A language subtag is two or three letters; anything longer is not one.
constexpr std::size_t kMaxCodeLength = 3;

std::string codeOf(const char* value) {
    std::string code;
    for (const char* p = value; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // Setting bit 0x20 makes an ASCII capital small ('P', 0x50, becomes 'p', 0x70) and
            // leaves a small letter as it is.
            code.push_back(static_cast<char>(c | 0x20));
            continue;
        }
        // The colon ends the first entry of a list: "de:fr" gives "de".
        if (c == '_' || c == '-' || c == '.' || c == '@' || c == ':') {
            break;
        }
        return {};  // not a locale name
    }
    // "C.UTF-8" leaves one letter and "POSIX" five, so both are refused here.
    if (code.size() < 2 || code.size() > kMaxCodeLength) {
        return {};
    }
    return code;
}

}  // namespace

std::string preferredLanguageCode() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        std::string code = codeOf(value);
        // "C" and "POSIX" name no language: the next variable may.
        if (!code.empty()) {
            return code;
        }
    }
    return "en";
}

LanguageType languageForCode(const std::string& code) {
    static const struct {
        const char* code;
        LanguageType language;
    } kLanguages[] = {
        {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN}, {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN},
    };
    for (const auto& entry : kLanguages) {
        // The match is exact and the entries are lower case: "PT" comes out as English, and so
        // does "nn".
        if (code == entry.code) {
            return entry.language;
        }
    }
    return LanguageType::ENGLISH;
}

}  // namespace stage2d
