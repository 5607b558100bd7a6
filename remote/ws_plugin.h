#pragma once

// The modules that hold the WebSocket channel: librimbota-ws.so (plain and
// TLS) and librimbota-ws-plain.so (plain alone, without OpenSSL); their
// file names, and the entry point a loader looks up in each.

#include "remote/ws_connection.h"

namespace rimbota {

inline constexpr const char* kWsPluginFile = "librimbota-ws.so";
inline constexpr const char* kWsPlainPluginFile = "librimbota-ws-plain.so";
inline constexpr const char* kWsPluginEntry = "rimbota_new_ws_connection";
// A new connection, owned by the caller (deleted through its virtual
// destructor).
using WsPluginEntry = WsConnection* (*)();

} // namespace rimbota
