#pragma once

// The simulator as a device on the network: it answers SSDP searches and
// serves the device description they point to.

#include "sim/network.h"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rimbota::ssdp {
struct Search;
}

namespace rimbota::cli {

using sim::Endpoint;
using sim::EndpointText;
using sim::Handle;
using sim::kNone;
using sim::SimNetwork;
using SsdpClock = std::chrono::steady_clock;

// A device description: the root device of deviceType with the name given,
// offering serviceType where one is given.
// text as XML character data (&, < and > escaped).
std::string XmlText(std::string_view text);

std::string DeviceDescriptionXml(std::string_view friendlyName, std::string_view deviceType,
                                 std::string_view modelName, std::string_view serviceType = {});

// The simulator's device id, and its renderer's (a root device of its own).
inline constexpr std::string_view kSimUuid = "uuid:7e1a0000-0000-4000-8000-72696d626f74";
inline constexpr std::string_view kSimRendererUuid = "uuid:7e1a0000-0000-4000-8000-72696d626f75";

// The simulator as SSDP sees it: one root device of a type, with a service
// or none, described at location.
struct SsdpDevice {
    std::string deviceType;
    std::string serviceType; // may be empty
    std::string location;
    bool atOnce = false; // answer group searches at once, not after a random wait
    std::string uuid = std::string(kSimUuid);

    // Every (type, USN) the device announces: the root device, its uuid,
    // its type and its service, as UPnP devices do.
    std::vector<std::pair<std::string, std::string>> Targets() const;
    // The answers a search gets, each a datagram: all for ssdp:all, one
    // for upnp:rootdevice, the uuid, the type or the service; none else.
    std::vector<std::string> AnswersTo(const ssdp::Search& search) const;
    // How long to wait before answering: a random time within MX (at most
    // 5 s) for a search to the group, so that not every device answers at
    // once; none for a search sent to the device alone.
    std::chrono::milliseconds AnswerDelay(const ssdp::Search& search,
                                          std::minstd_rand& random) const;
    std::vector<std::string> Alive() const;
    std::vector<std::string> Byebye() const;
};

// The answer to an HTTP request (all of its head is in) for the device
// description: GET and HEAD of /description.xml, 404 else.
std::string DescriptionResponse(std::string_view request, const std::string& xml);

// The SERVER header the simulator's answers carry.
std::string SsdpServerHeader();

// Answers SSDP searches as a TV does, pointing them at the description
// served by the HTTP listener; announces the TV at start, and its leaving.
struct SsdpResponder {
    SimNetwork& net;
    Handle udp = kNone;
    Handle http = kNone;
    std::string location;

    explicit SsdpResponder(SimNetwork& network) : net(network) {}
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;
    ~SsdpResponder();

    // Sets both sockets up on addr's interface; the reason when it cannot.
    std::optional<std::string> Start(const Endpoint& addr);

    // Reads the searches that came in; their answers wait for SendDue.
    void AnswerSearches();
    // Sends the answers whose wait is over; when the next one is due.
    void SendDue();
    std::optional<SsdpClock::time_point> NextDue() const;

    // The answer to one HTTP request (all of its head is in).
    std::string Serve(std::string_view request) const;

    // The name the device description gives.
    std::string friendlyName = "Rimbota TV simulator";
    bool atOnce = false;

private:
    struct Pending {
        SsdpClock::time_point due;
        std::string datagram;
        Endpoint to;
    };
    SsdpDevice Device() const;
    std::vector<Pending> m_pending;
    std::minstd_rand m_random{std::random_device{}()};
};

} // namespace rimbota::cli
