#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace stage2d::network {

// One cookie as the cookie file keeps it.
struct CookieRecord {
    std::string domain;  // without a leading "."
    bool tailMatch = false;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    // Whole seconds since 1970 as decimal text; "0" for a session cookie.
    std::string expires;
};

// The HTTP client's cookies, in memory and in a Netscape-format cookie file.
// Takes no locks: the client serialises every use with its cookie-file mutex.
//
// Matching is stricter than a substring test: a cookie goes to a host that
// equals its domain or ends in "." + domain (an IP address only to itself), a secure cookie only over https,
// and an expired cookie to nobody. One domain may hold several cookies, told
// apart by name. Text with tabs or line breaks never enters the store, so a
// written file always reads back as it was.
class HttpCookieStore {
public:
    void setFileName(const std::string& fullPath) { _fileName = fullPath; }
    const std::string& getFileName() const { return _fileName; }

    // Replaces the cookies with the file's; a missing or empty file changes
    // nothing. Comment lines, lines of fewer than seven fields and records
    // with tabs or line breaks are skipped; "#HttpOnly_" is removed.
    void readFile();
    // Writes every cookie that has not expired, atomically. False when the
    // file cannot be written (the cookies stay in memory).
    bool writeFile() const;

    // The first cookie that may go to the URL, or null.
    const CookieRecord* findCookieForUrl(const std::string& url) const;
    // Every cookie that may go to the URL, in store order.
    std::vector<const CookieRecord*> findCookiesForUrl(const std::string& url) const;
    // Replaces the cookie of the same domain and name, or appends. An expired
    // record removes the stored one instead. False when refused (tab or line
    // break in a field, empty name or domain).
    bool addOrReplaceCookie(const CookieRecord& record);
    const std::vector<CookieRecord>& getCookies() const { return _cookies; }

    // Whether the record's expiry lies before `now` (session cookies never do).
    static bool isExpired(const CookieRecord& record, std::time_t now);
    // Whether `host` equals `domain` or ends in "." + domain (case-insensitive);
    // a host that is an IP address matches only itself.
    static bool domainMatches(const std::string& host, const std::string& domain);
    // Whether `host` is an IPv4 or IPv6 address (the latter in brackets or not).
    static bool isIpAddress(const std::string& host);

private:
    std::string _fileName;
    std::vector<CookieRecord> _cookies;
};

}  // namespace stage2d::network
