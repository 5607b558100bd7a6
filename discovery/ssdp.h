#pragma once

// SSDP, the discovery protocol these TVs answer: the search request a remote
// multicasts and the answer a device sends back, both HTTP-shaped datagrams.
// Parsing is strict and bounded: a datagram that is not exactly of the shape
// is rejected, and nothing outside it is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota::ssdp {

inline constexpr std::string_view kGroup = "239.255.255.250";
inline constexpr unsigned short kPort = 1900;
inline constexpr std::string_view kTvSearchTarget =
    "urn:samsung.com:device:RemoteControlReceiver:1";
// What the TVs of 2016 and later answer (their DIAL service).
inline constexpr std::string_view kDialSearchTarget = "urn:dial-multiscreen-org:service:dial:1";
// The device type that carries the DIAL service.
inline constexpr std::string_view kDialDeviceType = "urn:dial-multiscreen-org:device:dial:1";
// A UPnP renderer: a TV's volume, on TVs of every age.
inline constexpr std::string_view kMediaRendererTarget =
    "urn:schemas-upnp-org:device:MediaRenderer:1";
inline constexpr std::size_t kMaxDatagram = 8192;

// "M-SEARCH * HTTP/1.1" for target, answered within mx seconds (1 to 5).
std::string BuildSearch(std::string_view target, int mx);
// The same search sent to one device at host ("192.0.2.7"). A device may
// answer it at once, but some stacks refuse a search without MX: it has one.
std::string BuildUnicastSearch(std::string_view target, std::string_view host);

struct Search {
    std::string target;  // ST
    int mx = 0;          // MX; 0 for a search sent to the device alone without one
    bool toGroup = true; // sent to the group, so answered after a random wait within MX
};
// A search request; nothing unless it is an M-SEARCH with MAN "ssdp:discover",
// an ST and, when it went to the group, an MX of 1 to 120.
std::optional<Search> ParseSearch(std::string_view datagram);

struct Answer {
    std::string location; // LOCATION: where the device description is
    std::string target;   // ST
    std::string usn;      // USN (may be empty)
    std::string server;   // SERVER (may be empty)
    std::string date;     // DATE (may be empty), as HttpDate gives it
};
// A search answer; nothing unless it is "HTTP/1.1 200 OK" with a LOCATION
// that is an http:// URL and an ST.
std::optional<Answer> ParseAnswer(std::string_view datagram);

std::string BuildAnswer(const Answer& answer);

// A device's announcement to the group: "ssdp:alive" when it comes (with
// where its description is), "ssdp:byebye" when it goes.
struct Notification {
    std::string type;             // NT
    std::string usn;              // USN
    std::string location, server; // alive only
};
std::string BuildAlive(const Notification& n);
std::string BuildByebye(const Notification& n);

// A time as HTTP dates are written: "Mon, 21 Dec 2026 13:45:00 GMT".
std::string HttpDate(std::int64_t secondsSinceEpoch);

} // namespace rimbota::ssdp
