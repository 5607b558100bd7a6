#pragma once

// rimbota-send --discover: finding TVs lives in a program of its own
// (rimbota-discover), so that sending keys never loads what it needs.

#include "cli/send_options.h"
#include "settings/file_system.h"

namespace rimbota::cli {

// Runs rimbota-discover from this program's folder in place of this
// process; returns only when it cannot be started (the exit status).
int HandOverToDiscovery(const SendOptions& o, FileSystem& files);

} // namespace rimbota::cli
