// rimbota-send-ws: rimbota-send with TVs of 2016 and later (WebSocket, and
// TLS with a pinned certificate). rimbota-send hands a run over to it when
// the TV's protocol is ws or wss; it takes the same options.

#include "cli/program_arguments.h"
#include "cli/send_program.h"
#include "cli/ws_sender.h"

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    rimbota::cli::SendServices services;
    services.sendToWsTv = [](const rimbota::cli::SendOptions& o, const rimbota::Settings& settings,
                             const rimbota::TIdentity& identity, rimbota::TvProtocol protocol,
                             const std::shared_ptr<rimbota::FileSystem>& files) {
        const std::unique_ptr<rimbota::WsConnection> connection = rimbota::CreateWsConnection();
        return rimbota::cli::SendToWsTv(o, settings, identity, protocol, files, *connection);
    };
    return rimbota::cli::RunSendProgram(arguments.Count(), arguments.Values(), services);
}
