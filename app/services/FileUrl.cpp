/*
 * Checks a file URL's scheme and host, cuts off the query and fragment, then decodes the escapes
 * in one pass, giving up at the first character or escape it can't accept.
 */
#include "app/services/FileUrl.h"

namespace stage2d {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the text is lowered, so the prefix must be passed in lower case.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> filePathFromUrl(const std::string& url) {
    if (!startsWithNoCase(url, "file://")) return std::nullopt;
    std::string rest = url.substr(7);
    // Erases the nine letters of "localhost" and keeps the slash that starts the path.
    if (startsWithNoCase(rest, "localhost/")) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    // Query and fragment are not part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoding comes after the cut, so an escaped "%3F" survives as a '?' in the path.
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        // Bytes from 0x80 up pass, so unescaped UTF-8 names are kept.
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
        if (c != '%') {
            path.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = hexValue(rest[i + 1]);
        const int low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        // For "%2F" the digits 2 and 15 give 47, a '/'.
        path.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return path;
}

}  // namespace stage2d
