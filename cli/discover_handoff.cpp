/*
 * Replaces the running process with the rimbota-discover helper, passing on the time-out and the
 * JSON choice. A successful execv does not return, so the lines after it are reached on failure
 * alone.
 */
#include "cli/discover_handoff.h"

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

int HandOverToDiscovery(const SendOptions& o, FileSystem& files) {
    const std::string helper = ProgramFolder(files) + "rimbota-discover";
    const std::string timeout =
        std::to_string(o.timeout.value_or(std::chrono::milliseconds(2000)).count()) + "ms";
    // It signs what it says with the name the user ran.
    const std::string name(kSendProgram);
    // These pointers borrow from name and timeout, which must live until execv.
    std::vector<const char*> args = {name.c_str(), "--timeout", timeout.c_str()};
    if (o.json)
        args.push_back("--json");
    args.push_back(nullptr);
    // Output still buffered here would be lost when execv replaces the process.
    std::fflush(stdout);
    ::execv(helper.c_str(), const_cast<char* const*>(args.data()));
    Warn("cannot start " + helper + ": " + std::strerror(errno));
    return exit_status::kUsage;
}

} // namespace rimbota::cli
