#pragma once

// Finding the TVs on the network: an SSDP search for the remote-control
// target from every interface, each TV listed once with what its device
// description says.

#include "discovery/ssdp_network.h"

#include <chrono>
#include <string>
#include <vector>

namespace rimbota::ssdp {

struct FoundTv {
    std::string address;  // dotted IPv4, where the answer came from
    std::string location; // its device description's URL
    std::string name;     // friendlyName; empty when the description could not be had
    std::string model;    // modelName; likewise
};

// Searches for timeout in all, in the order the answers came.
std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout);

} // namespace rimbota::ssdp
