// The device-description parser: it never crashes or reads out of bounds,
// and what it gives is at most 256 bytes a field, in whole UTF-8 characters.

#include "discovery/description.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsWholeUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead >= 0x80 && lead < 0xC0)
            return false;
        if (s.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    if (const std::optional<rimbota::ssdp::DeviceDescription> d =
            rimbota::ssdp::ParseDeviceDescription(xml))
        for (const std::string* field : {&d->friendlyName, &d->modelName, &d->manufacturer})
            if (field->size() > 256 || !IsWholeUtf8(*field))
                std::abort();
    return 0;
}
