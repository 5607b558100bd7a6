#pragma once

// rimbota-send --wake: the TV of the run is powered on with a Wake-on-LAN
// packet to the MAC address its section keeps, and waited for until its
// port takes connections; the keys of the run follow.

#include "cli/send_options.h"
#include "remote/socket_api.h"
#include "remote/wake_network.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <chrono>
#include <optional>
#include <string>

namespace rimbota::cli {

inline constexpr std::chrono::seconds kDefaultWakeWait{15};

// Wakes the TV of section (--host and --port over what it keeps); an exit
// status when the run ends here (woken with nothing to send, no MAC, or
// the TV did not come up in time).
std::optional<int> WakeStep(const SendOptions& o, const Settings& settings,
                            const std::string& section, TvProtocol protocol, SocketApi& sockets,
                            WakeNetwork& network);

} // namespace rimbota::cli
