/*
 * Turns a TV's host text into an IPv4 address; the first character alone decides between parsing a
 * dotted quad and asking the sockets for a name.
 */
#include "remote/tv_address.h"

#include "base/numbers.h"
#include "base/text.h"

#include <string>

namespace rimbota {

std::optional<std::uint32_t> ResolveTvAddress(SocketApi& sockets, std::string_view host) {
    if (host.empty())
        return std::nullopt;
    const std::optional<std::uint32_t> address = IsAsciiDigit(host.front())
                                                     ? ParseDottedQuad(host, LeadingZeros::Allowed)
                                                     : sockets.LookupHost(std::string(host));
    // A lookup that succeeds with 0 is refused too, so callers never get 0.0.0.0.
    if (!address || *address == 0)
        return std::nullopt;
    return address;
}

bool IsTvHostName(std::string_view host) {
    return !host.empty() && !IsAsciiDigit(host.front());
}

} // namespace rimbota
