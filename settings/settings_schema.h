#pragma once

// Every section and key of Rimbota.ini, their defaults, and small typed
// accessors over them. Each accessor reads or writes the file at the moment
// it is called, as every other settings access does; nothing else spells a
// section or key name.

#include "base/defaults.h"
#include "settings/settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

inline constexpr std::string_view kTvSection = "Samsung_TV";
inline constexpr std::string_view kPcSection = "Remote_PC";

inline constexpr std::string_view kTvHostKey = "RemoteHost";
inline constexpr std::string_view kTvPortKey = "RemotePort";
inline constexpr std::string_view kTvModelKey = "Model";
inline constexpr std::string_view kTvProtocolKey = "Protocol";
inline constexpr std::string_view kTvMacKey = "Mac"; // the TV's, for waking it
// The TV's UPnP MediaRenderer description (its volume): http://HOST:PORT/PATH.
inline constexpr std::string_view kTvRendererKey = "Renderer";
// Which TV the remote window sends to: a named TV's name, or empty for
// [Samsung_TV].
inline constexpr std::string_view kRemoteSection = "Rimbota";
inline constexpr std::string_view kCurrentTvKey = "Tv";
inline constexpr std::string_view kPcAddressKey = "RemoteHost";
inline constexpr std::string_view kPcIdKey = "RemoteMac";
inline constexpr std::string_view kPcNameKey = "RemoteName";

inline constexpr std::string_view kDefaultTvHost = kDefaultAddress;
inline constexpr std::string_view kDefaultTvPort = "55000";
inline constexpr std::string_view kDefaultTvModel = "D5500";

// How a TV takes its commands: the port-55000 frames of the TVs up to about
// 2015, or the WebSocket API of later ones, plain (port 8001) or over TLS
// (port 8002, with a pairing token).
enum class TvProtocol { Legacy, Ws, Wss };

// "legacy", "ws", "wss"; nothing for any other text (letter case aside).
std::optional<TvProtocol> ParseTvProtocol(std::string_view text);
std::string_view TvProtocolName(TvProtocol protocol);
// The port a protocol's TVs listen on: "55000", "8001", "8002".
std::string_view DefaultTvPort(TvProtocol protocol);
// Whether protocol keeps its channel in TLS (wss).
constexpr bool IsTlsTv(TvProtocol protocol) {
    return protocol == TvProtocol::Wss;
}
// Whether protocol is a TV of 2016 and later's (ws, wss).
constexpr bool IsNewerTv(TvProtocol protocol) {
    return protocol != TvProtocol::Legacy;
}

// The section of a named TV: "Samsung_TV NAME" (the same keys as Samsung_TV).
std::string NamedTvSection(std::string_view name);
// Whether name can name a TV: not empty, no "]", no control character (a
// tab would split the columns of a listing, a line break the file), no
// blank at either end.
bool IsValidTvName(std::string_view name);

// What the options dialog warns of (the settings take any text): a port
// that is no whole number from 1 to 65535, and an address that is neither
// an IPv4 address (a text that starts with a digit is read as one) nor a
// host name (dot-separated labels of letters, digits and hyphens, at most
// 63 each and 253 in all, no hyphen at either end of a label).
bool IsTvPortNumber(std::string_view text);
bool IsTvAddress(std::string_view text);

// The TV's values, as the command sender and the options dialog read them;
// section is Samsung_TV, or a named TV's.
std::string TvHost(const Settings& settings, std::string_view section = kTvSection);
std::string TvPort(const Settings& settings, std::string_view section = kTvSection);
std::string TvModel(const Settings& settings, std::string_view section = kTvSection);
// A TV's address, port and kind from one read of the file, as TvHost,
// TvPortFor and TvProtocolText give them (the port's default follows the
// kind; an unknown kind's is legacy's).
struct TvEntry {
    std::string host, port, protocolText;
    std::optional<TvProtocol> protocol; // nothing for an unknown kind
};
TvEntry ReadTvEntry(const Settings& settings, std::string_view section = kTvSection);

// The TV's RemotePort text, or protocol's port where it has none.
std::string TvPortFor(const Settings& settings, std::string_view section, TvProtocol protocol);
// The TV's Protocol text as the file gives it; "legacy" when missing.
std::string TvProtocolText(const Settings& settings, std::string_view section = kTvSection);
// The TV's address as the file gives it, empty included; nothing when the
// file, the section or the key is missing, or the file cannot be read.
std::optional<std::string> TvHostInFile(const Settings& settings, std::string_view section);
// Whether the TV's address was ever given: RemoteHost present and not empty
// (a missing key reads as one blank, which comes back empty).
bool TvHostGiven(const Settings& settings);

void WriteTvHost(const Settings& settings, std::string_view host,
                 std::string_view section = kTvSection);
void WriteTvPort(const Settings& settings, std::string_view port,
                 std::string_view section = kTvSection);
void WriteTvModel(const Settings& settings, std::string_view model,
                  std::string_view section = kTvSection);
void WriteTvProtocol(const Settings& settings, TvProtocol protocol,
                     std::string_view section = kTvSection);
// The TV's Mac text; empty when missing.
std::string TvMac(const Settings& settings, std::string_view section = kTvSection);
void WriteTvMac(const Settings& settings, std::string_view mac,
                std::string_view section = kTvSection);

// The remote window's TV: a named TV's name, empty for [Samsung_TV].
std::string CurrentTvName(const Settings& settings);
void WriteCurrentTvName(const Settings& settings, std::string_view name);
// The section of the TV named name ([Samsung_TV] for an empty one).
std::string TvSectionOf(std::string_view name);

// The record of this PC's values the user last confirmed; nothing reads them.
void WritePcAddress(const Settings& settings, std::string_view address);
void WritePcId(const Settings& settings, std::string_view id);
void WritePcName(const Settings& settings, std::string_view name);

} // namespace rimbota
