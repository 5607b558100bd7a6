#pragma once

// rimbota-send --status: whether the TV is on, as it says itself at
// GET /api/v2/ (on its own port in its own protocol, https with the pinned
// certificate for a TLS TV, then over http on 8001).

#include "cli/send_options.h"
#include "remote/socket_api.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <string>

namespace rimbota::cli {

// Prints the TV's power state (on, standby, or unreachable), name, model
// and kind; the exit status (1 when it did not answer).
int ShowTvStatus(const SendOptions& o, const Settings& settings, const std::string& section,
                 TvProtocol protocol, SocketApi& sockets);

// After a wake: waits while a newer TV says it is in standby at /api/v2/
// (one that does not answer there, or a TV up to 2015, is taken as on once
// its port takes connections); how long it took, or nothing when the wait
// ran out.
std::optional<std::chrono::milliseconds> WaitUntilOn(const SendOptions& o, const Settings& settings,
                                                     const std::string& section,
                                                     TvProtocol protocol, SocketApi& sockets,
                                                     std::chrono::milliseconds wait);

} // namespace rimbota::cli
