#pragma once

// The remote's WebSocket channel, from a module loaded at its first use:
// the remote starts without TLS in memory, and an idle remote never loads
// it. Where the module cannot be had, the channel says why at each open.

#include "remote/ws_connection.h"

#include <memory>
#include <string>

namespace rimbota {

std::unique_ptr<WsConnection> LoadWsConnection();

// Where the module is looked for: beside the program, then in
// ../lib/rimbota/plugins from it.
std::string WsPluginPlaces();

} // namespace rimbota
