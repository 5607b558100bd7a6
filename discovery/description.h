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

// The friendlyName, modelName and manufacturer of the device of deviceType
// (a root device or one embedded in another), else of the root device: each
// the first of that device, without the blanks around it, at most 256 bytes,
// cut at a UTF-8 character. Nothing when it is not well-formed XML or too
// large.
std::optional<DeviceDescription> ParseDeviceDescription(std::string_view xml,
                                                        std::string_view deviceType = {});

} // namespace rimbota::ssdp
