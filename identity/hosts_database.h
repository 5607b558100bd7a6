#pragma once

// The part of the system's host-name look-up that a name of this machine's
// own usually needs: when the hosts database is the hosts file first, the
// file's answer. Both texts are given, so the rules can be checked without
// the system's files; anything these rules do not settle is left to the
// system's resolver.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rimbota {

// Whether an nsswitch.conf text has one "hosts:" line whose first source is
// "files" with no action of its own, so that a name the hosts file holds is
// answered from it alone.
bool HostsFileComesFirst(std::string_view nsswitch);

// The IPv4 address that the lines of a hosts file give name (compared
// without regard to case, as the canonical name or an alias); nothing when
// no line with an IPv4 address names it, or when more than one does (the
// resolver orders several itself).
std::optional<std::array<std::uint8_t, 4>> OnlyIPv4InHostsFile(std::string_view hosts,
                                                               std::string_view name);

} // namespace rimbota
