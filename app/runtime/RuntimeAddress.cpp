/*
 * Chooses the address to show: a configured bind address wins, and only without one are the
 * system's network interfaces searched.
 */
#include "app/runtime/RuntimeAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "app/shell/ConfigParser.h"

namespace stage2d::runtime {

namespace {

bool nameHoldsEn(const char* name) {
    std::string lower(name != nullptr ? name : "");
    // The cast to unsigned char is required: tolower() is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("en") != std::string::npos;
}

}  // namespace

// Takes the first match and ranks nothing: from lo, wlan0, enp3s0 it returns the address of
// enp3s0. An interface may have no address at all, so the null test must precede the family test.
std::string pickInterfaceAddress(const ifaddrs* interfaces) {
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || !nameHoldsEn(entry->ifa_name)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr && text[0] != '\0') return text;
    }
    return {};
}

std::string getIPAddress() {
    const std::string bound = ConfigParser::getInstance()->getBindAddress();
    if (!bound.empty()) return bound;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return {};
    std::string address = pickInterfaceAddress(interfaces);
    ::freeifaddrs(interfaces);
    return address;
}

}  // namespace stage2d::runtime
