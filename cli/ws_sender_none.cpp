/*
 * Answers for WebSocket TVs in a build without them: sending and status queries end as usage
 * errors. SendToWsTvByModule is also defined in ws_sender.cpp, so a program can link only one of
 * the two.
 */
#include "cli/exit_status.h"
#include "cli/sender.h"
#include "cli/tv_status.h"
#include "cli/ws_sender.h"

namespace rimbota::cli {

int SendToWsTvByModule(const SendOptions&, const Settings&, const TIdentity&, TvProtocol,
                       const std::shared_ptr<FileSystem>&) {
    Warn("TVs of 2016 and later (ws, wss) are not built into this rimbota-send");
    return exit_status::kUsage;
}

int ShowTvStatus(const SendOptions&, const Settings&, const std::string&, TvProtocol, SocketApi&) {
    Warn("TVs of 2016 and later (ws, wss) are not built into this rimbota-send: no --status");
    return exit_status::kUsage;
}

std::optional<std::chrono::milliseconds> WaitUntilOn(const SendOptions&, const Settings&,
                                                     const std::string&, TvProtocol, SocketApi&,
                                                     std::chrono::milliseconds) {
    // Zero, not an empty optional, which WakeStep would take as a TV that never came on.
    return std::chrono::milliseconds(0); // no power state to wait for here
}

} // namespace rimbota::cli
