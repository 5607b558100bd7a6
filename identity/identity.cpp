/*
 * Looks the host up into local strings first, so a failed lookup leaves identity untouched,
 * whatever the lookup wrote before failing.
 */
#include "identity/identity.h"

#include "identity/host_info.h"

namespace rimbota {

void ApplyStartupIdentity(TIdentity& identity, HostSystem& system) {
    std::string hostName;
    std::string address;
    if (!GetLocalHostInfo(system, hostName, address))
        return;
    identity.DisplayName = hostName + kDisplayNameSuffix;
    identity.PcAddress = address;
    identity.PcId = GetMacAddress(system);
}

} // namespace rimbota
