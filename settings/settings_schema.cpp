/*
 * Turns questions about a TV, the remote window's choice and this PC into reads and writes of one
 * key through a Settings object. Nothing is cached here, so two calls in a row can see different
 * file contents; ReadTvEntry takes its three values from a single read to avoid that. The current
 * TV's name goes from CurrentTvName through TvSectionOf to the section the other accessors take.
 * The text checks touch no file, and the writers do not call them.
 */
#include "settings/settings_schema.h"

#include "base/numbers.h"
#include "base/text.h"

#include <algorithm>

namespace rimbota {

std::optional<TvProtocol> ParseTvProtocol(std::string_view text) {
    // A protocol missing from this list would be written by name but read back as unknown.
    for (TvProtocol p : {TvProtocol::Legacy, TvProtocol::Ws, TvProtocol::Wss})
        if (SameAsciiName(text, TvProtocolName(p)))
            return p;
    return std::nullopt;
}

std::string_view TvProtocolName(TvProtocol protocol) {
    switch (protocol) {
    case TvProtocol::Ws:
        return "ws";
    case TvProtocol::Wss:
        return "wss";
    // Legacy leaves the switch so that a value outside the enumerators also ends in a return.
    case TvProtocol::Legacy:
        break;
    }
    return "legacy";
}

std::string_view DefaultTvPort(TvProtocol protocol) {
    switch (protocol) {
    case TvProtocol::Ws:
        return "8001";
    case TvProtocol::Wss:
        return "8002";
    case TvProtocol::Legacy:
        break;
    }
    return kDefaultTvPort;
}

TvEntry ReadTvEntry(const Settings& settings, std::string_view section) {
    // A port text no port can have marks a missing port.
    constexpr std::string_view kNoPort = "\x01";
    std::vector<std::string> v =
        settings.ReadSettings(section, {{kTvHostKey, kDefaultTvHost},
                                        {kTvPortKey, kNoPort},
                                        {kTvProtocolKey, TvProtocolName(TvProtocol::Legacy)}});
    // The values come back in the order of the braces above: host, port, protocol.
    TvEntry e{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::nullopt};
    e.protocol = ParseTvProtocol(e.protocolText);
    // The default port waits for the protocol: "wss" without a port gives 8002, an unknown kind
    // 55000. An empty RemotePort counts as present and stays empty.
    if (e.port == kNoPort)
        e.port = DefaultTvPort(e.protocol.value_or(TvProtocol::Legacy));
    return e;
}

std::string TvPortFor(const Settings& settings, std::string_view section, TvProtocol protocol) {
    return settings.ReadSetting(section, kTvPortKey, DefaultTvPort(protocol));
}

std::string TvProtocolText(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvProtocolKey, TvProtocolName(TvProtocol::Legacy));
}

std::string NamedTvSection(std::string_view name) {
    return std::string(kTvSection) + " " + std::string(name);
}

bool IsValidTvName(std::string_view name) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and pass
    // for control characters.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; };
    // The empty test must come first, since front and back need a character. A "]" would end the
    // section header early: "a]b" would read back as "a".
    return !name.empty() && name.front() != ' ' && name.back() != ' ' &&
           name.find(']') == std::string_view::npos &&
           std::none_of(name.begin(), name.end(), control);
}

std::string TvHost(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvHostKey, kDefaultTvHost);
}

// Falls back to 55000 whatever the protocol; TvPortFor follows the protocol.
std::string TvPort(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvPortKey, kDefaultTvPort);
}

std::string TvModel(const Settings& settings, std::string_view section) {
    return settings.ReadSetting(section, kTvModelKey, kDefaultTvModel);
}

std::optional<std::string> TvHostInFile(const Settings& settings, std::string_view section) {
    // No value read from the file holds a line feed: it marks a missing key.
    std::string host = settings.ReadSetting(section, kTvHostKey, "\n");
    if (host == "\n")
        return std::nullopt;
    return host;
}

// Looks at the unnamed TV's section only; named TVs do not count.
bool TvHostGiven(const Settings& settings) {
    return !settings.ReadSetting(kTvSection, kTvHostKey, " ").empty();
}

// Bad text or a failed write throws from WriteSetting straight through to the caller, as in the
// other writers here.
void WriteTvHost(const Settings& settings, std::string_view host, std::string_view section) {
    settings.WriteSetting(section, kTvHostKey, host);
}

void WriteTvPort(const Settings& settings, std::string_view port, std::string_view section) {
    settings.WriteSetting(section, kTvPortKey, port);
}

void WriteTvModel(const Settings& settings, std::string_view model, std::string_view section) {
    settings.WriteSetting(section, kTvModelKey, model);
}

void WriteTvProtocol(const Settings& settings, TvProtocol protocol, std::string_view section) {
    settings.WriteSetting(section, kTvProtocolKey, TvProtocolName(protocol));
}

std::string TvMac(const Settings& settings, std::string_view section) {
    // Quotes in the file can keep blanks around a value, hence the trim. The copy is made before
    // the temporary string that the view points into is gone.
    return std::string(TrimBlanks(settings.ReadSetting(section, kTvMacKey, "")));
}

void WriteTvMac(const Settings& settings, std::string_view mac, std::string_view section) {
    settings.WriteSetting(section, kTvMacKey, mac);
}

std::string CurrentTvName(const Settings& settings) {
    const std::string name(TrimBlanks(settings.ReadSetting(kRemoteSection, kCurrentTvKey, "")));
    // An unusable name in the file falls back to the unnamed TV.
    return IsValidTvName(name) ? name : std::string();
}

void WriteCurrentTvName(const Settings& settings, std::string_view name) {
    settings.WriteSetting(kRemoteSection, kCurrentTvKey, name);
}

std::string TvSectionOf(std::string_view name) {
    return name.empty() ? std::string(kTvSection) : NamedTvSection(name);
}

void WritePcAddress(const Settings& settings, std::string_view address) {
    settings.WriteSetting(kPcSection, kPcAddressKey, address);
}

void WritePcId(const Settings& settings, std::string_view id) {
    settings.WriteSetting(kPcSection, kPcIdKey, id);
}

void WritePcName(const Settings& settings, std::string_view name) {
    settings.WriteSetting(kPcSection, kPcNameKey, name);
}

bool IsTvPortNumber(std::string_view text) {
    return ParseDecimal(text, 1, 65535).has_value();
}

bool IsTvAddress(std::string_view text) {
    if (text.empty() || text.size() > 253)
        return false;
    // The first character alone decides, so a host name such as "4k-tv" is refused.
    if (IsAsciiDigit(text.front())) {
        const std::optional<std::uint32_t> a = ParseDottedQuad(text, LeadingZeros::Allowed);
        return a && *a != 0;
    }
    std::size_t label = 0;
    char previous = '.';
    for (char c : text) {
        const bool letterOrDigit =
            IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == '.') {
            // An empty label is a leading dot or two in a row; the hyphen test catches "tv-.lan".
            if (label == 0 || previous == '-')
                return false;
            label = 0;
        } else if (letterOrDigit || (c == '-' && label > 0)) {
            // Counts first, so the 63rd character passes and the 64th fails.
            if (++label > 63)
                return false;
        } else {
            return false;
        }
        previous = c;
    }
    // The last label has no dot after it to trigger the hyphen test, so it is repeated here.
    return previous != '-' && (label > 0 || text.size() > 1); // "tv." ends in the root
}

} // namespace rimbota
