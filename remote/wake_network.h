#pragma once

// What waking a TV needs from the operating system, as a small interface:
// the broadcast addresses of the interfaces that are up, and one datagram
// sent to such an address. One implementation per platform; tests put a
// recording one in its place.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

struct BroadcastTarget {
    std::uint32_t interfaceAddress = 0; // host byte order
    std::uint32_t broadcast = 0;        // host byte order
};

class WakeNetwork {
public:
    virtual ~WakeNetwork() = default;

    // Every IPv4 interface that is up, takes broadcasts and is not loopback,
    // in interface order.
    virtual std::vector<BroadcastTarget> BroadcastTargets() = 0;
    // One datagram from the interface to its broadcast address and port;
    // empty, or why it was not sent.
    virtual std::string SendBroadcast(const BroadcastTarget& to, std::uint16_t port,
                                      std::string_view datagram) = 0;
};

// This machine's.
std::unique_ptr<WakeNetwork> CreateSystemWakeNetwork();

} // namespace rimbota
