#pragma once

// Asks a TV what kind it is and whether it is on: GET /api/v2/ on its port
// 8001 (and on its own, over https for a TLS one), which TVs of 2016 and
// later answer and older ones do not. Bounded in time and size.

#include "remote/socket_api.h"
#include "remote/ws_connection.h"
#include "remote/ws_messages.h"
#include "settings/settings_schema.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rimbota {

inline constexpr std::uint16_t kTvInfoPort = 8001;
inline constexpr std::size_t kMaxTvInfo = 64 * 1024;

// How long the probe waits for the TV at a stretch: a stop is seen within it.
inline constexpr std::chrono::milliseconds kTvInfoSlice{100};

// What host (the TV sender's rules: digits first means IPv4 only) says at
// port within timeout in all; nothing when it did not answer so, or when
// stop (where given) was set meanwhile.
std::optional<TvDeviceInfo> ProbeTvInfo(SocketApi& sockets, const std::string& host,
                                        std::uint16_t port, std::chrono::milliseconds timeout,
                                        const std::atomic<bool>* stop = nullptr);

// Where a TV says what it is at /api/v2/: a port, over https (with the
// certificate pinned for it, where one is) or over http.
struct TvInfoPlace {
    std::uint16_t port = 0;
    bool tls = false;
    std::optional<std::string> pinned;
};

// Where a TV of protocol on port says it: a newer TV on its own port in
// its own protocol, then every TV over http on infoPort.
std::vector<TvInfoPlace> TvInfoPlaces(TvProtocol protocol, std::string_view port,
                                      std::uint16_t infoPort = kTvInfoPort,
                                      std::optional<std::string> pinned = std::nullopt);

// The first answer of places, all asked within wait in all: over http on
// sockets, over https on a connection tls makes at its first need. tlsWhy,
// where given, says why https had none; stop, where given and set, ends the
// asking with nothing.
std::optional<TvDeviceInfo> AskTvInfo(SocketApi& sockets, const std::string& host,
                                      const std::vector<TvInfoPlace>& places,
                                      const std::function<std::unique_ptr<WsConnection>()>& tls,
                                      std::chrono::milliseconds wait, std::string* tlsWhy = nullptr,
                                      const std::atomic<bool>* stop = nullptr);

// The protocol a TV's answer calls for: wss where it pairs with tokens, ws
// else; legacy when it gave none.
TvProtocol ProtocolFor(const std::optional<TvDeviceInfo>& info);

// The body of an HTTP/1.x 200 answer (Content-Length, chunked, or to the
// end); nothing for another status or a malformed answer.
std::optional<std::string> HttpOkBody(std::string_view answer);

} // namespace rimbota
