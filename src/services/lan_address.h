#pragma once
#include <string>

namespace kestrova::services {

// A public resolver: connecting a UDP socket towards it sends nothing, it only
// makes the system pick the interface that leads out.
inline constexpr const char* kOutwardProbeAddress = "8.8.8.8";

// The address this machine is reached at on the local network: the source
// address the system picks for UDP towards `probe_ip` (IPv4, port 80). A
// failed connect leaves the unbound "0.0.0.0"; a socket that cannot be made
// or read gives "127.0.0.1". Never throws.
std::string discover_lan_address(const std::string& probe_ip = kOutwardProbeAddress);

}  // namespace kestrova::services
