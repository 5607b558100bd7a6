#include "app/session_bus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace rimbota {

void UseOnlyARunningSessionBus() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named)
        return;
    // Left unnamed, libdbus looks here, and failing that starts a bus
    // (dbus-launch --autolaunch) that stays after the remote ends.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string bus = std::string(runtime) + "/bus";
        struct stat st {};
        if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
            return;
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace rimbota
