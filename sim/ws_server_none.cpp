/*
 * Takes the place of the WebSocket TV server where none is built in: prints an error and returns
 * the usage status.
 */
#include "cli/exit_status.h"
#include "cli/output.h"
#include "sim/ws_server.h"

namespace rimbota::cli {

int ServeWebSocketTv(const TvSimOptions&, std::uint32_t) {
    PrintError("rimbota-tvsim: --protocol ws and wss are not built into this rimbota-tvsim\n");
    return exit_status::kUsage;
}

} // namespace rimbota::cli
