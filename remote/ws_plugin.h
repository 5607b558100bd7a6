#pragma once

// The module that holds the WebSocket channel (librimbota-ws.so): its file
// name, and the entry point a loader looks up in it.

#include "remote/ws_connection.h"

namespace rimbota {

inline constexpr const char* kWsPluginFile = "librimbota-ws.so";
inline constexpr const char* kWsPluginEntry = "rimbota_new_ws_connection";
// A new connection, owned by the caller (deleted through its virtual
// destructor).
using WsPluginEntry = WsConnection* (*)();

} // namespace rimbota
