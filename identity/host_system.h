#pragma once

// What the host lookups need from the operating system.

#include "identity/host_info.h"

namespace rimbota::host {

// The system's host name; false when it cannot be read.
bool HostName(std::string& name);

// The first IPv4 address the name resolves to; nothing when it does not.
std::optional<std::array<std::uint8_t, 4>> ResolveIPv4(const std::string& name);

// IPv4 addresses of the interfaces that are up, in interface order.
std::vector<InterfaceAddress> UpInterfaceAddresses();

// The hardware address of every interface that is up, in interface-index
// order; nothing for one whose address is missing or not six bytes.
std::vector<AdapterAnswer> UpAdapterAnswers();

} // namespace rimbota::host
