#pragma once

#include <string>

namespace stage2d::network {

// What the networking code needs to know of a URL; empty fields when the URL
// does not parse. Host is in lower case.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;
};

UrlParts parseUrl(const std::string& url);

}  // namespace stage2d::network
