/*
 * Finds the name, address and adapter id this PC goes by. The lookups fetch raw answers through
 * HostSystem and pass them to the Choose functions, which decide on plain values alone, and the
 * Format functions turn the result into text.
 */
#include "identity/host_info.h"

#include "identity/hex.h"
#include "identity/host_system.h"

namespace rimbota {

std::optional<std::uint32_t> FirstIPv4AddressNumber(const std::string& name) {
    const std::optional<std::array<std::uint8_t, 4>> bytes = FirstIPv4Address(name);
    if (!bytes)
        return std::nullopt;
    return (std::uint32_t{(*bytes)[0]} << 24) | (std::uint32_t{(*bytes)[1]} << 16) |
           (std::uint32_t{(*bytes)[2]} << 8) | std::uint32_t{(*bytes)[3]};
}

std::string FormatAdapterId(const MacBytes& mac) {
    std::string text;
    // Six pairs of digits and five dashes.
    text.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i != 0)
            text.push_back('-');
        hex::AppendByte(text, mac[i], hex::Case::Upper);
    }
    return text;
}

std::string ChooseAdapterId(const std::vector<AdapterAnswer>& answers) {
    bool anyAnswered = false;
    for (const AdapterAnswer& answer : answers) {
        if (!answer)
            continue;
        // Noted before the bytes are checked, so an all-zero answer still counts as one.
        anyAnswered = true;
        for (std::uint8_t b : *answer)
            if (b != 0)
                return FormatAdapterId(*answer);
    }
    return anyAnswered ? FormatAdapterId(MacBytes{}) : std::string();
}

std::string FormatIPv4(const std::array<std::uint8_t, 4>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            text.push_back('.');
        text += std::to_string(bytes[i]);
    }
    return text;
}

std::array<std::uint8_t, 4> ChooseHostAddress(const std::array<std::uint8_t, 4>& resolved,
                                              const std::vector<InterfaceAddress>& interfaces) {
    if (resolved[0] != 127)
        return resolved;
    for (const InterfaceAddress& itf : interfaces)
        if (!itf.loopback)
            return itf.address;
    return resolved;
}

bool GetLocalHostInfo(HostSystem& system, std::string& hostName, std::string& address) {
    address.clear();
    std::string name;
    if (!system.HostName(name))
        return false;
    // Cut before resolving, so the name handed back is the one looked up.
    if (name.size() > kMaxHostName)
        name.resize(kMaxHostName);
    std::optional<std::array<std::uint8_t, 4>> resolved = system.ResolveIPv4(name);
    if (!resolved)
        return false;
    // Set only once the name has resolved; on failure hostName keeps its old value while address
    // is empty.
    hostName = name;
    address = FormatIPv4(ChooseHostAddress(*resolved, system.UpInterfaceAddresses()));
    return true;
}

std::string GetMacAddress(HostSystem& system) {
    return ChooseAdapterId(system.UpAdapterAnswers());
}

} // namespace rimbota
