#pragma once

// What finding TVs needs from the operating system, as a small interface:
// the system's implementation lives in one file per platform, and tests put
// a recording one in its place.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota::ssdp {

using Ipv4Bytes = std::array<std::uint8_t, 4>;

class SsdpNetwork {
public:
    virtual ~SsdpNetwork() = default;

    // The addresses of the IPv4 interfaces that are up, take multicast and
    // are not loopback, in interface order.
    virtual std::vector<Ipv4Bytes> SearchInterfaces() = 0;
    // A datagram socket sending from the interface with that address (any,
    // for 0.0.0.0); -1 when none can be made.
    virtual int Open(const Ipv4Bytes& interfaceAddress) = 0;
    // One datagram to the SSDP group and port.
    virtual bool SendToGroup(int socket, std::string_view datagram) = 0;
    // One datagram to the SSDP port of one device.
    virtual bool SendTo(int socket, std::string_view datagram, const Ipv4Bytes& to) = 0;
    // The next datagram to arrive on any of sockets within wait, and who
    // sent it; false when none came.
    virtual bool Receive(const std::vector<int>& sockets, std::chrono::milliseconds wait,
                         std::string& datagram, Ipv4Bytes& from) = 0;
    virtual void Close(int socket) = 0;
    // The body of an http:// URL on the host from (and nowhere else), at most
    // kMaxDescription bytes, within timeout; nothing on any failure.
    virtual std::optional<std::string> Fetch(const std::string& url, const Ipv4Bytes& from,
                                             std::chrono::milliseconds timeout) = 0;
};

// This machine's.
std::unique_ptr<SsdpNetwork> CreateSystemSsdpNetwork();

} // namespace rimbota::ssdp
