#pragma once

// A HostSystem that looks nothing up: it answers with the values a test sets
// and counts what was asked.

#include "identity/host_system.h"

#include <map>
#include <string>

namespace rimbota::test {

class RecordingHostSystem : public HostSystem {
public:
    bool hostNameWorks = true;
    std::string hostName = "LIVINGROOM";
    std::map<std::string, std::array<std::uint8_t, 4>> addresses = {{"LIVINGROOM", {10, 1, 2, 3}}};
    std::vector<InterfaceAddress> interfaces = {{{127, 0, 0, 1}, true}, {{10, 1, 2, 3}, false}};
    std::vector<AdapterAnswer> adapters = {MacBytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    int adapterCalls = 0;

    bool HostName(std::string& name) override {
        // On failure name is left untouched, so the caller keeps what it passed in.
        if (hostNameWorks)
            name = hostName;
        return hostNameWorks;
    }
    std::optional<std::array<std::uint8_t, 4>> ResolveIPv4(const std::string& name) override {
        // The match is exact, case included: "livingroom" finds nothing.
        auto it = addresses.find(name);
        return it == addresses.end() ? std::nullopt
                                     : std::optional<std::array<std::uint8_t, 4>>(it->second);
    }
    std::vector<InterfaceAddress> UpInterfaceAddresses() override { return interfaces; }
    std::vector<AdapterAnswer> UpAdapterAnswers() override {
        // Counted so that a test can tell how often the adapters were really asked.
        ++adapterCalls;
        return adapters;
    }
};

} // namespace rimbota::test
