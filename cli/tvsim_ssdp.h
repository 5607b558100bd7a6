#pragma once

// The simulator as a device on the network: it answers SSDP searches and
// serves the device description they point to.

#include "cli/sim_network.h"

#include <optional>
#include <string>
#include <string_view>

namespace rimbota::cli {

using sim::Endpoint;
using sim::EndpointText;
using sim::Handle;
using sim::kNone;
using sim::SimNetwork;

// A device description: the root device of deviceType with the name given.
std::string DeviceDescriptionXml(std::string_view friendlyName, std::string_view deviceType,
                                 std::string_view modelName);

// The simulator's device id, and the SERVER header its answers carry.
inline constexpr std::string_view kSimUuid = "uuid:7e1a0000-0000-4000-8000-72696d626f74";
std::string SsdpServerHeader();

// Answers SSDP searches as a TV does, pointing them at the description
// served by the HTTP listener.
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

    // Answers the searches that came in.
    void AnswerSearches();

    // The answer to one HTTP request (all of its head is in).
    std::string Serve(std::string_view request) const;

    // The name the device description gives.
    std::string friendlyName = "Rimbota TV simulator";
};

} // namespace rimbota::cli
