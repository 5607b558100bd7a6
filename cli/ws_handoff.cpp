/*
 * Replaces this process with rimbota-send-ws from the program's folder, passing the same
 * arguments; control comes back only if execv fails.
 */
#include "cli/ws_handoff.h"

#include "cli/exit_status.h"
#include "cli/sender.h"
#include "settings/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace rimbota::cli {

int HandOverToWsSender(int argc, char** argv, FileSystem& files) {
    const std::string helper = ProgramFolder(files) + "rimbota-send-ws";
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    // execv discards unflushed stdio buffers, so what was printed so far is written out first.
    std::fflush(stdout);
    ::execv(helper.c_str(), args.data());
    Warn("TVs of 2016 and later (ws, wss) are not built into this rimbota-send: cannot start " +
         helper + ": " + std::strerror(errno));
    return exit_status::kUsage;
}

} // namespace rimbota::cli
