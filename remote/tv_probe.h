#pragma once

// Asks a TV what kind it is: GET /api/v2/ on its port 8001, which TVs of
// 2016 and later answer and older ones do not. Bounded in time and size.

#include "remote/socket_api.h"
#include "remote/ws_messages.h"
#include "settings/settings_schema.h"

#include <chrono>
#include <optional>
#include <string>

namespace rimbota {

inline constexpr std::uint16_t kTvInfoPort = 8001;
inline constexpr std::size_t kMaxTvInfo = 64 * 1024;

// What host (the TV sender's rules: digits first means IPv4 only) says at
// port within timeout in all; nothing when it did not answer so.
std::optional<TvDeviceInfo> ProbeTvInfo(SocketApi& sockets, const std::string& host,
                                        std::uint16_t port, std::chrono::milliseconds timeout);

// The protocol a TV's answer calls for: wss where it pairs with tokens, ws
// else; legacy when it gave none.
TvProtocol ProtocolFor(const std::optional<TvDeviceInfo>& info);

// The body of an HTTP/1.x 200 answer (Content-Length, chunked, or to the
// end); nothing for another status or a malformed answer.
std::optional<std::string> HttpOkBody(std::string_view answer);

} // namespace rimbota
