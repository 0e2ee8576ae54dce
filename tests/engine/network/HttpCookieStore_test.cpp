/*
 * Tests the cookie store and the parser that turns a Set-Cookie header into a record for it. The
 * store cases build records by hand, add them and check what remains, in which order, and which
 * URLs find them. The file case sends records through a cookie file and back. The parser cases use
 * a fixed clock, so the expiry texts they expect are exact. In both halves an expiry of "0" marks
 * a cookie without an end time.
 */
#include "network/HttpCookieStore.h"
#include "NetworkTestSupport.h"
#include "network/SetCookieParser.h"

#include <gtest/gtest.h>

namespace stage2d::network {
namespace {

using test::ScratchFolder;

// A domain matches its own host and hosts that end in "." plus the domain, with the host's letter
// case ignored. "badexample.com" ends in the text "example.com" but has no dot before it, so it
// fails. An empty domain matches nothing, and a numeric address matches only itself.
TEST(HttpCookieStore, DomainMatchesOnlyOnLabelBoundaries) {
    struct Case {
        const char* host;
        const char* domain;
        bool matches;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"WWW.Example.COM", "example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com.evil.net", "example.com", false},
        {"example.com", "www.example.com", false},
        {"example.com", "", false},
        {"127.0.0.1", "127.0.0.1", true},
        // An address has no parent domains to share cookies with.
        {"127.1.0.1", "0.1", false},
        {"127.0.0.1", "0.0.1", false},
        {"10.0.0.1", "1", false},
        {"[::1]", "[::1]", true},
    };
    // The message names the pair, since the line number alone would not tell which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(HttpCookieStore::domainMatches(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
    }
}

TEST(HttpCookieStore, LookupHonoursDomainSchemeAndExpiry) {
    HttpCookieStore store;
    const std::string future = std::to_string(std::time(nullptr) + 3600);
    // The initialiser follows the record's field order: domain, tail match, path, secure, name,
    // value, expires. The cookie file puts expires before name and value, so a row can't be copied
    // from one to the other unchanged.
    ASSERT_TRUE(store.addOrReplaceCookie({"example.com", true, "/", false, "plain", "1", "0"}));
    ASSERT_TRUE(store.addOrReplaceCookie({"example.com", true, "/", true, "secret", "2", future}));
    // An expiry in the past never enters the store.
    ASSERT_TRUE(store.addOrReplaceCookie({"example.com", true, "/", false, "old", "3", "1000"}));
    // Three adds returned true but two records remain: true means the record was acceptable, not
    // that it was stored.
    EXPECT_EQ(store.getCookies().size(), 2u);

    // Joins the names in the order the store returns them, so the expectations below check order
    // as well as membership.
    auto names = [&](const std::string& url) {
        std::string joined;
        for (const auto* cookie : store.findCookiesForUrl(url)) {
            joined += cookie->name + ";";
        }
        return joined;
    };
    // Over http the secure cookie "secret" is left out; the https lookup that follows finds both,
    // in the order they were added.
    EXPECT_EQ(names("http://www.example.com/x"), "plain;");
    EXPECT_EQ(names("https://example.com/"), "plain;secret;");
    // The domain inside the path or query of another host is no match.
    EXPECT_EQ(names("http://evil.net/example.com?example.com"), "");
    EXPECT_EQ(names("http://notexample.com/"), "");
    // A suffix of an address read from a cookie file is no domain of it.
    ASSERT_TRUE(store.addOrReplaceCookie({"0.1", true, "/", false, "numeric", "4", "0"}));
    EXPECT_EQ(names("http://127.1.0.1/"), "");
    // Two cookies match this URL, and the single lookup gives the first one added.
    ASSERT_NE(store.findCookieForUrl("https://example.com/"), nullptr);
    EXPECT_EQ(store.findCookieForUrl("https://example.com/")->name, "plain");
}

TEST(HttpCookieStore, CookiesOfOneDomainAreKeptByNameAndExpiryRemoves) {
    HttpCookieStore store;
    store.addOrReplaceCookie({"a.org", true, "/", false, "x", "1", "0"});
    store.addOrReplaceCookie({"a.org", true, "/", false, "y", "2", "0"});
    store.addOrReplaceCookie({"a.org", true, "/", false, "x", "3", "0"});
    ASSERT_EQ(store.getCookies().size(), 2u);
    // The second "x" replaces the first in place, so it stays ahead of "y" instead of moving to
    // the end.
    EXPECT_EQ(store.getCookies()[0].value, "3");
    EXPECT_EQ(store.getCookies()[1].value, "2");
    // Expiry "1" is one second after the epoch, long past, so this add removes the stored "x" and
    // keeps nothing in its place.
    store.addOrReplaceCookie({"a.org", true, "/", false, "x", "", "1"});
    ASSERT_EQ(store.getCookies().size(), 1u);
    EXPECT_EQ(store.getCookies()[0].name, "y");
}

TEST(HttpCookieStore, RefusesTabsAndLineBreaks) {
    HttpCookieStore store;
    // Tabs separate the fields of the cookie file and line breaks its records, so a value holding
    // either could be read back as other fields or as a further cookie.
    EXPECT_FALSE(store.addOrReplaceCookie({"a.org", true, "/", false, "x", "1\tb", "0"}));
    EXPECT_FALSE(store.addOrReplaceCookie({"a.org", true, "/", false, "x", "1\nevil.org\tTRUE", "0"}));
    EXPECT_FALSE(store.addOrReplaceCookie({"a.org", true, "/", false, "x\r", "1", "0"}));
    // An empty name is refused as well, though it holds no forbidden character.
    EXPECT_FALSE(store.addOrReplaceCookie({"a.org", true, "/", false, "", "1", "0"}));
    EXPECT_TRUE(store.getCookies().empty());
}

TEST(HttpCookieStore, ReadsTheFileFormatAndWritesItBackAtomically) {
    ScratchFolder folder;
    const std::string path = folder.write("cookies.txt",
                                          "# Netscape HTTP Cookie File\n"
                                          "\n"
                                          ".example.com\tTRUE\t/\tFALSE\t0\tsid\tabc\n"
                                          "#HttpOnly_example.com\tFALSE\t/p\tTRUE\t4102444800\thttponly\tv\n"
                                          "#HttpOnly_\n"
                                          "short\tline\n"
                                          "example.com\tTRUE\t/\tFALSE\t0\tsid\tsecond");
    HttpCookieStore store;
    // Present before the read and absent from the three records after it: reading replaces the
    // store's content and does not merge into it.
    store.addOrReplaceCookie({"stale.org", true, "/", false, "gone", "1", "0"});
    store.setFileName(path);
    store.readFile();
    // The header, the blank line, the bare "#HttpOnly_" and the two-field line give no record. The
    // last line counts without a final newline, and the repeated "sid" is kept, unlike a repeat
    // passed to addOrReplaceCookie.
    ASSERT_EQ(store.getCookies().size(), 3u);
    const auto& first = store.getCookies()[0];
    EXPECT_EQ(first.domain, "example.com");
    EXPECT_TRUE(first.tailMatch);
    EXPECT_FALSE(first.secure);
    EXPECT_EQ(first.value, "abc");
    const auto& httpOnly = store.getCookies()[1];
    EXPECT_EQ(httpOnly.path, "/p");
    EXPECT_FALSE(httpOnly.tailMatch);
    EXPECT_TRUE(httpOnly.secure);
    EXPECT_EQ(httpOnly.expires, "4102444800");
    EXPECT_EQ(store.getCookies()[2].value, "second");

    ASSERT_TRUE(store.writeFile());
    const std::string written = test::readFile(path);
    // A reverse search limited to position 0 succeeds only if the text starts with the header.
    EXPECT_EQ(written.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    // The line break before the domain shows that the leading dot of ".example.com" was dropped,
    // not written back.
    EXPECT_NE(written.find("\nexample.com\tTRUE\t/\tFALSE\t0\tsid\tabc\n"), std::string::npos);
    HttpCookieStore again;
    again.setFileName(path);
    again.readFile();
    ASSERT_EQ(again.getCookies().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& a = store.getCookies()[i];
        const auto& b = again.getCookies()[i];
        EXPECT_EQ(std::tie(a.domain, a.tailMatch, a.path, a.secure, a.expires, a.name, a.value),
                  std::tie(b.domain, b.tailMatch, b.path, b.secure, b.expires, b.name, b.value));
    }

    // A file of header lines only clears the store; a missing file changes nothing.
    folder.write("empty.txt", "# Netscape HTTP Cookie File\n\n");
    // This store still holds three cookies from the read above, so ending up empty proves they
    // were cleared.
    again.setFileName(folder.path().string() + "/empty.txt");
    again.readFile();
    EXPECT_TRUE(again.getCookies().empty());
    store.setFileName(folder.path().string() + "/missing.txt");
    store.readFile();
    EXPECT_EQ(store.getCookies().size(), 3u);
}

TEST(SetCookieParser, AttributesAndRefusals) {
    const UrlParts http{"http", "www.example.com", "/"};
    const UrlParts https{"https", "www.example.com", "/"};
    const UrlParts address{"http", "127.0.0.1", "/"};
    // A fixed time makes the Max-Age results computable: 1700000000 + 60 gives "1700000060".
    const std::time_t now = 1700000000;
    struct Case {
        const char* header;
        const UrlParts* url;
        bool accepted;
        const char* domain;
        bool secure;
        const char* expires;
    };
    const Case cases[] = {
        {"a=1", &http, true, "www.example.com", false, "0"},
        {"a=1; Domain=.Example.com; Path=/x", &http, true, "example.com", false, "0"},
        {"a=1; Domain=other.com", &http, false, "", false, ""},
        {"a=1; Domain=ample.com", &http, false, "", false, ""},
        {"a=1; Secure", &http, false, "", false, ""},
        {"a=1; Secure", &https, true, "www.example.com", true, "0"},
        {"a=1; Max-Age=60", &http, true, "www.example.com", false, "1700000060"},
        {"a=1; Max-Age=0", &http, true, "www.example.com", false, "1"},
        // A server's lifetime beyond the clock's range lasts to its end.
        {"a=1; Max-Age=9223372036854775807", &http, true, "www.example.com", false, "9223372036854775807"},
        {"a=1; Max-Age=99999999999999999999999", &http, true, "www.example.com", false, "9223372036854775807"},
        {"a=1; Expires=Wed, 01 Jan 2042 00:00:00 GMT", &http, true, "www.example.com", false, "2272147200"},
        {"a=1; Domain=0.1", &address, false, "", false, ""},
        {"a=1; Domain=127.0.0.1", &address, true, "127.0.0.1", false, "0"},
        {"=1", &http, false, "", false, ""},
        {"novalue", &http, false, "", false, ""},
    };
    for (const auto& c : cases) {
        CookieRecord record;
        const bool accepted = parseSetCookie(c.header, *c.url, now, &record);
        EXPECT_EQ(accepted, c.accepted) << c.header;
        // Refused rows carry placeholder fields, so the record is compared only when parsing
        // succeeded and was expected to.
        if (accepted && c.accepted) {
            EXPECT_EQ(record.domain, c.domain) << c.header;
            EXPECT_EQ(record.secure, c.secure) << c.header;
            EXPECT_EQ(record.expires, c.expires) << c.header;
            EXPECT_EQ(record.name, "a");
            EXPECT_EQ(record.value, "1");
        }
    }
}

}  // namespace
}  // namespace stage2d::network
