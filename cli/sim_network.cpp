#include "cli/sim_network.h"

#include <charconv>

namespace rimbota::sim {

// Shifts of 24, 16, 8 and 0 give the four parts in reading order; the colon after the last leads
// to the port.
std::string EndpointText(const Endpoint& at) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((at.address >> shift) & 0xFF);
        text += shift > 0 ? '.' : ':';
    }
    return text + std::to_string(at.port);
}

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        unsigned value = 0;
        // The digits are read as decimal even with a leading zero, so 010 is 10.
        if (digits == 0 || digits > 3 ||
            std::from_chars(text.data(), text.data() + digits, value).ec != std::errc() ||
            value > 255)
            return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    // Text left after the fourth part, such as a port, makes the whole address invalid.
    if (!text.empty())
        return std::nullopt;
    return address;
}

} // namespace rimbota::sim
