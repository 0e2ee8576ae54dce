#pragma once
// Network reachability from the machine's interfaces (getifaddrs): a general
// internet connection counts as reachable when a non-loopback interface is up,
// running and has an IPv4 or a non-link-local IPv6 address; the local Wi-Fi
// network when such an interface is wireless (/sys/class/net/NAME/wireless).

#include <string>
#include <vector>

namespace stage2d {

struct NetworkInterfaceState {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool routableAddress = false;  // an IPv4 or a non-link-local IPv6 address
    bool wireless = false;
};

// The interfaces as the system reports them now, one entry per name.
std::vector<NetworkInterfaceState> currentNetworkInterfaces();

bool isInternetReachable(const std::vector<NetworkInterfaceState>& interfaces);
bool isWifiReachable(const std::vector<NetworkInterfaceState>& interfaces);
// "WIFI" when Wi-Fi is reachable, else "4G" when any link reaches out (a wired
// one included), else "".
std::string networkType(const std::vector<NetworkInterfaceState>& interfaces);

// The same questions about the current interfaces.
bool isInternetReachable();
std::string networkType();

}  // namespace stage2d
