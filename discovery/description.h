#pragma once

// A UPnP device description: the XML a TV serves at the LOCATION of its
// search answer. Parsed with expat; declarations of entities are refused.

#include <optional>
#include <string>
#include <string_view>

namespace rimbota::ssdp {

inline constexpr std::size_t kMaxDescription = 64 * 1024;

struct DeviceDescription {
    std::string friendlyName;
    std::string modelName;
    std::string manufacturer;
};

// The first friendlyName, modelName and manufacturer of the document (each
// at most 256 bytes, cut at a UTF-8 character); nothing when it is not
// well-formed XML or too large.
std::optional<DeviceDescription> ParseDeviceDescription(std::string_view xml);

} // namespace rimbota::ssdp
