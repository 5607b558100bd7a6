#pragma once

// rimbota-send --volume [N]: the TV's volume from its UPnP renderer, or set.

#include "cli/send_options.h"
#include "remote/socket_api.h"
#include "settings/settings.h"

#include <string>

namespace rimbota::cli {

// The exit status.
int TvVolume(const SendOptions& o, const Settings& settings, const std::string& section,
             SocketApi& sockets);

} // namespace rimbota::cli
