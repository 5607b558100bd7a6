#pragma once

// The WebSocket channel, from a module loaded at its first use: the remote
// window and rimbota-send start without TLS in memory, what never talks to
// a TV of 2016 and later never loads it, and what talks only to plain
// channels loads the module without OpenSSL (where it is installed; else
// the one with TLS carries them too). Where no module can be had, the
// channel says why at each open.

#include "remote/ws_connection.h"

#include <memory>
#include <string>

namespace rimbota {

std::unique_ptr<WsConnection> LoadWsConnection();

// The same, with the modules looked for in folder alone.
std::unique_ptr<WsConnection> LoadWsConnectionFrom(const std::string& folder);

// Where the module with TLS is looked for: beside the program, then in
// ../lib/rimbota/plugins from it (the plain one, likewise).
std::string WsPluginPlaces();

} // namespace rimbota
