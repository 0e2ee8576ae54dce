/*
 * Judges connectivity from the local interface list alone, without contacting any host. One step
 * folds the system's entries into a state per name; the list-taking functions then apply the rules
 * to that snapshot, and the overloads without arguments take a fresh one on each call.
 */
#include "app/services/NetworkReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>

namespace stage2d {
namespace {

// An entry may carry no address or a link-layer one, and neither counts. An IPv4 address passes
// whatever its value, private ranges included.
bool isRoutable(const sockaddr* address) {
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET) return true;
    if (address->sa_family != AF_INET6) return false;
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
}

bool reachesOut(const NetworkInterfaceState& state) {
    return state.up && state.running && !state.loopback && state.routableAddress;
}

}  // namespace

std::vector<NetworkInterfaceState> currentNetworkInterfaces() {
    std::vector<NetworkInterfaceState> interfaces;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, which the functions below read as no connection.
    if (getifaddrs(&list) != 0) return interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        // getifaddrs lists an interface once per address, so a name with an IPv4 and an IPv6 entry
        // appears twice and is merged here; a flag set by either entry stays set.
        auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const NetworkInterfaceState& s) { return s.name == entry->ifa_name; });
        if (found == interfaces.end()) {
            NetworkInterfaceState state;
            state.name = entry->ifa_name;
            std::error_code error;
            // With the error_code argument a failed lookup reads as not wireless instead of
            // throwing past freeifaddrs.
            state.wireless = std::filesystem::exists("/sys/class/net/" + state.name + "/wireless", error);
            interfaces.push_back(state);
            // push_back may move the storage, so the iterator is taken anew.
            found = interfaces.end() - 1;
        }
        found->up = found->up || (entry->ifa_flags & IFF_UP) != 0;
        found->running = found->running || (entry->ifa_flags & IFF_RUNNING) != 0;
        found->loopback = found->loopback || (entry->ifa_flags & IFF_LOOPBACK) != 0;
        found->routableAddress = found->routableAddress || isRoutable(entry->ifa_addr);
    }
    freeifaddrs(list);
    return interfaces;
}

bool isInternetReachable(const std::vector<NetworkInterfaceState>& interfaces) {
    return std::any_of(interfaces.begin(), interfaces.end(), reachesOut);
}

bool isWifiReachable(const std::vector<NetworkInterfaceState>& interfaces) {
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [](const NetworkInterfaceState& s) { return s.wireless && reachesOut(s); });
}

std::string networkType(const std::vector<NetworkInterfaceState>& interfaces) {
    // Asked first because a reachable wireless link would also pass the general test below.
    if (isWifiReachable(interfaces)) return "WIFI";
    if (isInternetReachable(interfaces)) return "4G";
    return "";
}

bool isInternetReachable() { return isInternetReachable(currentNetworkInterfaces()); }

std::string networkType() { return networkType(currentNetworkInterfaces()); }

}  // namespace stage2d
