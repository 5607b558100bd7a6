#pragma once

// A TV of 2016 and later, from the program that sends the port-55000 frames
// only: rimbota-send-ws, the same program with WebSocket and TLS, takes the
// run over with the same arguments, so that a legacy key never pays for
// loading TLS.

#include "settings/file_system.h"

namespace rimbota::cli {

// Runs rimbota-send-ws from this program's folder in place of this process;
// returns only when it cannot be started (the exit status).
int HandOverToWsSender(int argc, char** argv, FileSystem& files);

} // namespace rimbota::cli
