// The runtime's address: the configured bind address as it is, otherwise the
// first IPv4 address of a non-loopback interface named with "en".

#include "app/runtime/RuntimeAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <deque>
#include <string>
#include <vector>

#include "app/shell/ConfigParser.h"

namespace stage2d::runtime {
namespace {

// A list shaped as getifaddrs gives it.
class InterfaceList {
public:
    void add(const char* name, const char* address, bool loopback = false) {
        // The list keeps its own copy of the name, because the entry stores only a pointer to it.
        _names.emplace_back(name);
        sockaddr_storage& storage = _addresses.emplace_back();
        // A colon occurs only in IPv6 text, so it decides which address family the zeroed storage
        // is filled as.
        if (std::string(address).find(':') != std::string::npos) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&storage);
            six->sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &six->sin6_addr);
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&storage);
            four->sin_family = AF_INET;
            inet_pton(AF_INET, address, &four->sin_addr);
        }
        ifaddrs& entry = _entries.emplace_back();
        entry.ifa_name = _names.back().data();
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
        entry.ifa_flags = IFF_UP | (loopback ? IFF_LOOPBACK : 0);
        // Links the previous entry to the new one, whose own next pointer is still null from value
        // initialisation and so ends the list.
        if (_entries.size() > 1) _entries[_entries.size() - 2].ifa_next = &entry;
    }
    const ifaddrs* head() const { return _entries.empty() ? nullptr : &_entries.front(); }

private:
    // Deques, because appending to them never moves existing elements; in a vector, growth would
    // leave the entries' pointers to names, addresses and each other dangling.
    std::deque<std::string> _names;
    std::deque<sockaddr_storage> _addresses;
    std::deque<ifaddrs> _entries;
};

TEST(RuntimeAddress, TheFirstIpv4AddressOfANonLoopbackInterfaceNamedWithEn) {
    InterfaceList onlyOthers;
    onlyOthers.add("lo", "127.0.0.1", true);
    onlyOthers.add("wlp2s0", "192.168.1.9");
    onlyOthers.add("docker0", "172.17.0.1");
    EXPECT_EQ(pickInterfaceAddress(onlyOthers.head()), "");

    InterfaceList mixed;
    mixed.add("lo", "127.0.0.1", true);
    mixed.add("loopen", "127.0.0.2", true);  // named with "en", but loopback
    mixed.add("enp3s0", "fe80::1");          // no IPv4 address
    mixed.add("wlan0", "10.0.0.3");          // no "en"
    mixed.add("myEN1", "192.168.7.20");      // "EN" in any case counts
    mixed.add("enp3s0", "192.168.7.21");
    EXPECT_EQ(pickInterfaceAddress(mixed.head()), "192.168.7.20");
    EXPECT_EQ(pickInterfaceAddress(nullptr), "");
}

TEST(RuntimeAddress, AConfiguredBindAddressIsReturnedAsItIs) {
    // Text that is no address at all shows that the configured value is not parsed or checked.
    ConfigParser::getInstance()->setBindAddress("not-an-address");
    EXPECT_EQ(getIPAddress(), "not-an-address");
    // Drops the shared configuration, so the bind address does not carry over into other tests.
    ConfigParser::purge();
}

}  // namespace
}  // namespace stage2d::runtime
