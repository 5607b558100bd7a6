#pragma once

#include <functional>
#include <string>

namespace rimbota {

// The three texts that every authentication frame carries. One record for the
// whole run, never saved.
struct TIdentity {
    std::string PcAddress = "192.168.1.33";
    std::string PcId = "Samsung Reemote Widget";
    std::string DisplayName = "Yelvox Samsung Remote";
};

inline constexpr const char* kDisplayNameSuffix = "  Tv Remote";

// The host lookups the start-up rule uses; injectable so the rule can be
// checked without the machine's own network.
struct HostLookups {
    std::function<bool(std::string& hostName, std::string& address)> localHostInfo;
    std::function<std::string()> macAddress;
};

// The lookups of this machine.
HostLookups SystemHostLookups();

// Start-up: when the host lookup succeeds, sets DisplayName, PcAddress and PcId
// in that order; when it fails, changes nothing and asks for no MAC address.
void ApplyStartupIdentity(TIdentity& identity, const HostLookups& lookups);

} // namespace rimbota
