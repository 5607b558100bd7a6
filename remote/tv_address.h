#pragma once

// A TV's host text as the programs read it, in one place: an IPv4 address
// when it starts with a digit (such a text is never looked up as a name),
// else a host name looked up through the sockets' seam.

#include "remote/socket_api.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace rimbota {

// The address, in host byte order; nothing when host gives none (empty,
// not a dotted quad, a name that is not found, or 0.0.0.0).
std::optional<std::uint32_t> ResolveTvAddress(SocketApi& sockets, std::string_view host);

// Whether host is one ResolveTvAddress looks up (a name): what may wait on
// the network.
bool IsTvHostName(std::string_view host);

} // namespace rimbota
