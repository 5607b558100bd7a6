#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rimbota {

class HostSystem;

inline constexpr std::size_t kMaxHostName = 100;

// This PC's host name (at most 100 bytes) and the IPv4 address text it goes
// by on its network. False when either cannot be found; the outputs are then
// not to be used.
bool GetLocalHostInfo(HostSystem& system, std::string& hostName, std::string& address);

// The id text of the first network adapter with a non-zero hardware address,
// e.g. "00-1A-2B-3C-4D-5E"; the all-zero text when adapters answered but none
// had a non-zero address; the empty text when none answered.
std::string GetMacAddress(HostSystem& system);

using MacBytes = std::array<std::uint8_t, 6>;

// What one adapter answered: its six-byte address, or nothing.
using AdapterAnswer = std::optional<MacBytes>;

// Six bytes as two upper-case hex digits each, joined by "-".
std::string FormatAdapterId(const MacBytes& mac);

// The stop rule over the adapters' answers in adapter order: the first
// non-zero address; else the all-zero text when any adapter answered; else
// the empty text. An adapter without an address is passed over.
std::string ChooseAdapterId(const std::vector<AdapterAnswer>& answers);

// Four bytes in address order as dotted decimal without leading zeros.
std::string FormatIPv4(const std::array<std::uint8_t, 4>& bytes);

struct InterfaceAddress {
    std::array<std::uint8_t, 4> address{};
    bool loopback = false;
};

// The address rule: the host name's first IPv4 address, unless it is a
// loopback address (as Debian-like systems map the host name), in which case
// the first address of an interface that is up and not loopback, in interface
// order; when there is none, the loopback answer stands.
std::array<std::uint8_t, 4> ChooseHostAddress(const std::array<std::uint8_t, 4>& resolved,
                                              const std::vector<InterfaceAddress>& interfaces);

} // namespace rimbota
