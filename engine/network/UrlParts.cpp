/*
 * Splits a URL into scheme, host and path with libcurl's URL parser; a URL it rejects leaves the
 * fields empty.
 */
#include "network/UrlParts.h"

#include "network/CurlGlobal.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace stage2d::network {

namespace {

std::string take(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    // A part the URL lacks is reported as an error and becomes an empty string. The text belongs
    // to curl's allocator, so it is copied and then released with curl_free.
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string result = text;
    curl_free(text);
    return result;
}

}  // namespace

UrlParts parseUrl(const std::string& url) {
    ensureCurlGlobal();
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr) {
        return parts;
    }
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        parts.scheme = take(handle, CURLUPART_SCHEME);
        parts.host = take(handle, CURLUPART_HOST);
        parts.path = take(handle, CURLUPART_PATH);
        // The path keeps its case, since "/A" and "/a" can name different resources.
        std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    curl_url_cleanup(handle);
    return parts;
}

}  // namespace stage2d::network
