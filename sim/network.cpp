#include "sim/network.h"

#include "base/numbers.h"

namespace rimbota::sim {

std::string EndpointText(const Endpoint& at) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((at.address >> shift) & 0xFF);
        text += shift > 0 ? '.' : ':';
    }
    return text + std::to_string(at.port);
}

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
    return ParseDottedQuad(text, LeadingZeros::Allowed);
}

} // namespace rimbota::sim
