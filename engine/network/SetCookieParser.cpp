/*
 * Splits a Set-Cookie value at its semicolons and fills the record from the pieces: the first
 * gives name and value, the later ones are attributes that override defaults taken from the URL.
 * The secure check and the choice of expiry wait until the loop has ended, because attributes may
 * come in any order. A refusal can leave the record partly filled, so its content counts only when
 * the result is true.
 */
#include "network/SetCookieParser.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace stage2d::network {

namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool parseSetCookie(const std::string& headerValue, const UrlParts& url, std::time_t now, CookieRecord* record) {
    if (url.host.empty()) {
        return false;
    }
    size_t start = 0;
    bool first = true;
    bool hasMaxAge = false;
    long long maxAgeExpiry = 0;
    long long dateExpiry = 0;
    *record = CookieRecord{};
    record->domain = url.host;
    record->tailMatch = true;
    record->path.assign(1, '/');
    while (start <= headerValue.size()) {
        auto end = headerValue.find(';', start);
        if (end == std::string::npos) {
            end = headerValue.size();
        }
        const std::string part = headerValue.substr(start, end - start);
        start = end + 1;
        const auto equals = part.find('=');
        // Without an equals sign substr takes the whole piece, so a bare "Secure" still becomes a
        // key. Only the first sign splits, so a value may contain others.
        const std::string key = trim(part.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : trim(part.substr(equals + 1));
        if (first) {
            if (equals == std::string::npos || key.empty()) {
                return false;
            }
            record->name = key;
            record->value = value;
            first = false;
            continue;
        }
        const std::string attribute = lower(key);
        if (attribute == "domain" && !value.empty()) {
            std::string domain = lower(value);
            // ".Example.com" becomes "example.com" before it is matched and stored.
            if (domain[0] == '.') {
                domain.erase(0, 1);
            }
            if (!HttpCookieStore::domainMatches(url.host, domain)) {
                return false;
            }
            record->domain = domain;
        } else if (attribute == "path" && !value.empty() && value[0] == '/') {
            record->path = value;
        } else if (attribute == "secure") {
            record->secure = true;
        } else if (attribute == "max-age") {
            char* stop = nullptr;
            const long long seconds = std::strtoll(value.c_str(), &stop, 10);
            // Text with no leading number leaves stop at the start, and the attribute is ignored;
            // "60x" counts as 60.
            if (stop != value.c_str()) {
                hasMaxAge = true;
                // Zero or less: expired at once (1 is "the first second of 1970").
                // A lifetime beyond the clock's range lasts to its end.
                const long long start = static_cast<long long>(now);
                // Comparing against the maximum less the start avoids an overflowing sum. With now
                // at 1000, 60 seconds gives 1060 and 0 seconds gives 1.
                maxAgeExpiry = seconds <= 0 ? 1
                               : seconds > std::numeric_limits<long long>::max() - start
                                   ? std::numeric_limits<long long>::max()
                                   : start + seconds;
            }
        } else if (attribute == "expires") {
            const time_t date = curl_getdate(value.c_str(), nullptr);
            // curl_getdate returns -1 for a date it cannot parse, and the attribute is then
            // ignored.
            if (date != static_cast<time_t>(-1)) {
                dateExpiry = date <= 0 ? 1 : static_cast<long long>(date);
            }
        }
        if (end == headerValue.size()) {
            break;
        }
    }
    if (first) {
        return false;
    }
    if (record->secure && url.scheme != "https") {
        return false;
    }
    // With neither attribute this is 0, which is why an expired cookie gets 1 instead.
    const long long expiry = hasMaxAge ? maxAgeExpiry : dateExpiry;
    record->expires = std::to_string(expiry);
    return true;
}

}  // namespace stage2d::network
