#include "sim/program.h"

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/output.h"
#include "sim/server.h"
#include "sim/ws_server.h"

#include <memory>
#include <optional>

namespace rimbota::cli {

int RunTvSim(int argc, char** argv) {
    TvSimOptions o;
    if (std::optional<int> status = ParseTvSimCommandLine(argc, argv, o))
        return *status;

    const std::optional<std::uint32_t> address = sim::ParseIPv4(o.listen);
    if (!address)
        return UsageError(kTvSimProgram, "'" + o.listen + "' is not an IPv4 address");
    if (o.protocol != SimProtocol::Legacy)
        return ServeWebSocketTv(o, *address);
    Endpoint addr{*address, static_cast<std::uint16_t>(o.Port())};

    const std::unique_ptr<SimNetwork> net = sim::CreateSystemSimNetwork();
    net->Prepare();
    std::string why;
    const Handle listener = net->Listen(addr, why);
    if (listener == kNone) {
        PrintError("rimbota-tvsim: cannot listen on " + o.listen + ":" + std::to_string(o.Port()) +
                   ": " + why + '\n');
        return exit_status::kCannotListen;
    }
    PrintError("rimbota-tvsim: listening on " + EndpointText(addr) + '\n');
    std::optional<SsdpResponder> ssdp;
    if (o.ssdp) {
        ssdp.emplace(*net);
        ssdp->friendlyName = o.friendlyName;
        ssdp->atOnce = o.ssdpAtOnce;
        if (std::optional<std::string> problem = ssdp->Start(addr)) {
            PrintError("rimbota-tvsim: cannot answer searches: " + *problem + '\n');
            net->Close(listener);
            return exit_status::kCannotListen;
        }
        PrintError("rimbota-tvsim: answering SSDP searches; description at " + ssdp->location +
                   '\n');
    }
    Serve(*net, listener, o, ssdp ? &*ssdp : nullptr);
    net->Close(listener);
    return exit_status::kOk;
}

} // namespace rimbota::cli
