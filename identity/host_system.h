#pragma once

// What the host lookups need from the operating system, as a small
// interface: the system's implementation lives in one file per platform, and
// tests put a recording one in its place.

#include "identity/host_info.h"

#include <memory>

namespace rimbota {

class HostSystem {
public:
    virtual ~HostSystem() = default;

    // The system's host name; false when it cannot be read.
    virtual bool HostName(std::string& name) = 0;
    // The first IPv4 address the name resolves to; nothing when it does not.
    virtual std::optional<std::array<std::uint8_t, 4>> ResolveIPv4(const std::string& name) = 0;
    // IPv4 addresses of the interfaces that are up, in interface order.
    virtual std::vector<InterfaceAddress> UpInterfaceAddresses() = 0;
    // The hardware address of every interface that is up, in interface-index
    // order; nothing for one whose address is missing or not six bytes.
    virtual std::vector<AdapterAnswer> UpAdapterAnswers() = 0;
};

// This machine's.
std::unique_ptr<HostSystem> CreateSystemHostSystem();

// The first IPv4 address the system's resolver gives for name. The TCP
// client looks host names up the same way.
std::optional<std::array<std::uint8_t, 4>> FirstIPv4Address(const std::string& name);

// The same as one number, in host byte order.
std::optional<std::uint32_t> FirstIPv4AddressNumber(const std::string& name);

} // namespace rimbota
