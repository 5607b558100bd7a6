#pragma once

// The simulator as a TV of 2016 and later: the remote-control channel of
// its WebSocket API (plain, or TLS with a certificate of its own), pairing
// with tokens as its approve rules say, and GET /api/v2/ with the device's
// description, on one port.

#include "sim/options.h"

#include <cstdint>

namespace rimbota::cli {

// Serves on address (host byte order) until SIGINT or SIGTERM; the exit
// status. Where the build has no WebSocket, says so and gives kUsage.
int ServeWebSocketTv(const TvSimOptions& o, std::uint32_t address);

} // namespace rimbota::cli
