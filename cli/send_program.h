#pragma once

// rimbota-send as a whole: reads its command line and runs the one mode it
// asks for. The operating system's parts come in from outside, so that a
// test can run the program on recording ones.

#include "identity/host_system.h"
#include "remote/socket_api.h"
#include "settings/file_system.h"

#include <memory>

namespace rimbota::cli {

struct SendServices {
    std::shared_ptr<FileSystem> files; // nullptr: this machine's
    SocketApi* sockets = nullptr;      // nullptr: this machine's
    HostSystem* host = nullptr;        // nullptr: this machine's
};

// argv as UTF-8; the exit status.
int RunSendProgram(int argc, char** argv, const SendServices& services = {});

} // namespace rimbota::cli
