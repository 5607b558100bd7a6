#pragma once

#include "base/defaults.h"

#include <string>

namespace rimbota {

class HostSystem;

// The three texts that every authentication frame carries. One record for the
// whole run, never saved.
struct TIdentity {
    std::string PcAddress = std::string(kDefaultAddress);
    // "Reemote" as the program has always spelt it: TVs that remember this
    // remote may know it by that text, so it stays.
    std::string PcId = "Samsung Reemote Widget";
    std::string DisplayName = "Yelvox Samsung Remote";
};

inline constexpr const char* kDisplayNameSuffix = "  Tv Remote";

// Start-up: when the host lookup succeeds, sets DisplayName, PcAddress and PcId
// in that order; when it fails, changes nothing and asks for no MAC address.
void ApplyStartupIdentity(TIdentity& identity, HostSystem& system);

} // namespace rimbota
