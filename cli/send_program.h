#pragma once

// rimbota-send as a whole: reads its command line and runs the one mode it
// asks for. The operating system's parts come in from outside, so that a
// test can run the program on recording ones.

#include "cli/command_source.h"
#include "cli/send_options.h"
#include "identity/host_system.h"
#include "identity/identity.h"
#include "remote/socket_api.h"
#include "remote/wake_network.h"
#include "settings/file_system.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <functional>
#include <memory>

namespace rimbota::cli {

struct SendServices {
    std::shared_ptr<FileSystem> files; // nullptr: this machine's
    SocketApi* sockets = nullptr;      // nullptr: this machine's
    HostSystem* host = nullptr;        // nullptr: this machine's
    WakeNetwork* wake = nullptr;       // nullptr: this machine's
    // Sends to a TV of 2016 and later (ws, wss); the exit status. Empty:
    // over the WebSocket module, loaded at this first use.
    std::function<int(const SendOptions&, const Settings&, const TIdentity&, TvProtocol,
                      const std::shared_ptr<FileSystem>&)>
        sendToWsTv;
};

// The commands of a run (keys, a text, or a stream of them, with --repeat
// and --delay), handed to send one by one. A
// status when the commands themselves end the run (an unknown key with
// --strict, a stream that cannot be read).
std::optional<int> ForEachCommand(const SendOptions& o,
                                  const std::function<void(const Command&)>& send);

// argv as UTF-8; the exit status.
int RunSendProgram(int argc, char** argv, const SendServices& services = {});

} // namespace rimbota::cli
