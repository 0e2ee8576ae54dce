/*
 * Walks the path byte by byte, copying what passesAsWritten accepts and writing anything else as
 * three characters.
 */
#include "network/UrlPathEncoding.h"

namespace stage2d::network {

namespace {

bool passesAsWritten(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string encodeUrlPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        if (passesAsWritten(c)) {
            encoded += byte;
            continue;
        }
        encoded += '%';
        // The high four bits come first: a space, 0x20, gives digits 2 and 0, so "%20".
        encoded += kHex[c >> 4];
        encoded += kHex[c & 0x0F];
    }
    return encoded;
}

}  // namespace stage2d::network
