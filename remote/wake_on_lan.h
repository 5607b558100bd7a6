#pragma once

// Wake-on-LAN: the magic packet that powers on a TV in standby (6 bytes of
// 0xFF, then its MAC address 16 times), broadcast to UDP port 9 on every
// interface.

#include "remote/socket_api.h"
#include "remote/wake_network.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

using MacAddress = std::array<std::uint8_t, 6>;

inline constexpr std::uint16_t kWakePort = 9;

// Six pairs of hex digits, split by ':' or '-' (all the same) or not at
// all, blanks around it aside; nothing for any other text, and for the
// all-zero and broadcast addresses, which wake nothing.
std::optional<MacAddress> ParseMacAddress(std::string_view text);
// "aa:bb:cc:dd:ee:ff".
std::string MacText(const MacAddress& mac);

// The 102 bytes.
std::string MagicPacket(const MacAddress& mac);

struct WakeResult {
    int sent = 0;      // interfaces the packet went out on
    std::string error; // why the last one that failed did, or why none was tried
};
WakeResult Wake(WakeNetwork& network, const MacAddress& mac);

// Waits until something takes connections at tv, asking again every
// quarter second, for at most wait; how long it took, or nothing. stop,
// where given, ends the wait (with nothing) within half a second of being set.
std::optional<std::chrono::milliseconds>
WaitUntilAccepting(SocketApi& sockets, const Ipv4Endpoint& tv, std::chrono::milliseconds wait,
                   const std::atomic<bool>* stop = nullptr);

} // namespace rimbota
