#pragma once

// Numbers read from text: decimal only, whole, within the bounds asked for.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rimbota {

// A whole decimal number (digits only: no sign, no blanks) from min to max;
// nothing for any other text. At most 18 digits are taken.
std::optional<long> ParseDecimal(std::string_view text, long min, long max);

// What is left until deadline, in whole milliseconds; none once it passed.
inline std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
}

// How the parts of a dotted-quad IPv4 address may be written.
enum class LeadingZeros {
    // "010" is 10 (never octal): the TV sender's rule for a host text that
    // starts with a digit, and the simulator's for the address it listens on.
    Allowed,
    // "010" is no address: the rule of the system's hosts-file reader, which
    // the hosts-file look-up must match to give the answer it would.
    Refused,
};

// Four decimal parts of 0 to 255, one to three digits each, joined by dots
// and nothing else; the address in host byte order.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text, LeadingZeros zeros);

} // namespace rimbota
