#include "identity/identity.h"

#include "identity/host_info.h"

namespace rimbota {

HostLookups SystemHostLookups() {
    return {[](std::string& hostName, std::string& address) {
                return GetLocalHostInfo(hostName, address);
            },
            [] { return GetMacAddress(); }};
}

void ApplyStartupIdentity(TIdentity& identity, const HostLookups& lookups) {
    std::string hostName;
    std::string address;
    if (!lookups.localHostInfo(hostName, address))
        return;
    identity.DisplayName = hostName + kDisplayNameSuffix;
    identity.PcAddress = address;
    identity.PcId = lookups.macAddress();
}

} // namespace rimbota
