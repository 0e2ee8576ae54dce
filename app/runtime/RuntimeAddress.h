#pragma once

#include <string>

struct ifaddrs;

namespace stage2d::runtime {

// The address the runtime shows and reports: the configured bind address as
// it is (even when it is no valid address), otherwise the first IPv4 address
// of a non-loopback interface whose name holds "en" (any letter case), in the
// system's order; "" when there is none.
std::string getIPAddress();

// The interface rule alone, over a list as getifaddrs gives it.
std::string pickInterfaceAddress(const ifaddrs* interfaces);

}  // namespace stage2d::runtime
