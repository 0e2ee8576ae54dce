#pragma once

#include "network/HttpCookieStore.h"
#include "network/UrlParts.h"

#include <ctime>
#include <string>

namespace stage2d::network {

// Turns one Set-Cookie header value, answered for `url`, into a cookie
// record (tail match on, as the cookie file keeps them). Refused (false): a
// cookie without a name, a Domain attribute the host does not belong to, a
// secure cookie set over plain http. Max-Age wins over Expires; a cookie that
// is already expired comes back with an expiry in the past, so that storing it
// removes the stored one.
bool parseSetCookie(const std::string& headerValue, const UrlParts& url, std::time_t now, CookieRecord* record);

}  // namespace stage2d::network
