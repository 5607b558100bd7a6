#pragma once

// Finding the TVs on the network: an SSDP search from every interface for
// the remote-control target of the TVs up to about 2015 and the DIAL target
// of later ones, each TV listed once with what its device description and
// its own word at :8001/api/v2/ say; and for the UPnP renderers, whose
// volume a TV at their address has.

#include "discovery/ssdp_network.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota::ssdp {

struct FoundTv {
    std::string address;  // dotted IPv4, where the answer came from
    std::string location; // its device description's URL
    std::string name;     // friendlyName; empty when the description could not be had
    std::string model;    // modelName; likewise
    std::string protocol; // "legacy", "ws" or "wss"
    std::string mac;      // its MAC address, where it tells it ("" else)
    std::string port;     // a newer TV's channel port where it says it ("" else: its kind's)
    // The description URL of the UPnP renderer that answered from its
    // address ("" where none did); see FindTvs for when it is known.
    std::string renderer;
};

// What a TV of 2016 and later says of itself at :8001/api/v2/.
struct TvInfo {
    std::string protocol; // "ws" or "wss"
    std::string name, model, mac;
    std::string port; // a plain (ws) TV's port, where its uri names one
};
// Reads an /api/v2/ body; nothing when it is no TV's.
using TvInfoReader = std::function<std::optional<TvInfo>(std::string_view body)>;

inline constexpr unsigned short kTvInfoPort = 8001;

// Told of each TV as soon as it is described; false ends the search.
using TvFoundHandler = std::function<bool(const FoundTv& tv)>;

struct FindOptions {
    TvInfoReader readInfo; // asks :8001/api/v2/ where given
    TvFoundHandler found;
    // Search this address alone, by unicast (127.0.0.1 included), instead
    // of the group on every interface.
    std::optional<Ipv4Bytes> host;
};

// Searches for timeout in all, in the order the answers came. Each address
// is described as soon as it answered: its device description, then what
// it says at :8001/api/v2/ (with readInfo): a TV that answers there speaks
// ws or wss; one that answered the remote-control target is legacy, and a
// DIAL device that is no such TV is left out. Each TV is listed once, with
// what its first answer pointed to. A TV has the renderer that answered from
// its address: found is told of it where that answer came first, and the
// list returned has it where it came by the end (answers already in when a
// found handler ended the search count too).
std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout,
                             const FindOptions& options);
std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout,
                             const TvInfoReader& readInfo = nullptr);

// A dotted IPv4 address ("192.0.2.7"); nothing for anything else.
std::optional<Ipv4Bytes> ParseIpv4(std::string_view text);

} // namespace rimbota::ssdp
