#pragma once

// This machine's network interfaces as two lists, for the Linux host
// look-ups: read from the kernel's routing socket, or from getifaddrs() where
// that socket cannot be used.

#include "identity/host_info.h"

#include <optional>
#include <vector>

namespace rimbota::linux_interfaces {

struct Link {
    unsigned index = 0;
    unsigned flags = 0;     // IFF_UP, IFF_LOOPBACK, ...
    AdapterAnswer hardware; // six bytes, or nothing for another length or none
};

struct Address {
    unsigned index = 0; // the interface's
    std::array<std::uint8_t, 4> address{};
};

struct Snapshot {
    std::vector<Link> links;        // as the kernel lists them
    std::vector<Address> addresses; // IPv4 only
};

// Two requests on the routing socket, the answers read in large pieces and
// without the traffic counters getifaddrs() asks for; nothing when the
// socket fails or the lists keep changing while they are read.
std::optional<Snapshot> FromRoutingSocket();

// The same from getifaddrs().
std::optional<Snapshot> FromGetifaddrs();

} // namespace rimbota::linux_interfaces
