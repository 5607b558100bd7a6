#include "cli/exit_status.h"
#include "cli/sender.h"
#include "cli/ws_sender.h"

namespace rimbota::cli {

int SendToWsTvByModule(const SendOptions&, const Settings&, const TIdentity&, TvProtocol,
                       const std::shared_ptr<FileSystem>&) {
    Warn("TVs of 2016 and later (ws, wss) are not built into this rimbota-send");
    return exit_status::kUsage;
}

} // namespace rimbota::cli
