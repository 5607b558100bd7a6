#pragma once

// The WebSocket channel, from a module loaded at its first use: the remote
// window and rimbota-send start without TLS in memory, and what never talks
// to a TV of 2016 and later never loads it. Where the module cannot be had,
// the channel says why at each open.

#include "remote/ws_connection.h"

#include <memory>
#include <string>

namespace rimbota {

std::unique_ptr<WsConnection> LoadWsConnection();

// Where the module is looked for: beside the program, then in
// ../lib/rimbota/plugins from it.
std::string WsPluginPlaces();

} // namespace rimbota
