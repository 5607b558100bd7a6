#pragma once

// rimbota-send with a TV of 2016 and later: every command of the run over
// one kept channel, in order, reported as the port-55000 sender reports
// them; the token kept privately and reused, the certificate pinned.

#include "cli/send_options.h"
#include "identity/identity.h"
#include "remote/ws_connection.h"
#include "settings/file_system.h"
#include "settings/settings.h"
#include "settings/settings_schema.h"

#include <memory>

namespace rimbota::cli {

// The exit status of the run.
int SendToWsTv(const SendOptions& o, const Settings& settings, const TIdentity& identity,
               TvProtocol protocol, const std::shared_ptr<FileSystem>& files,
               WsConnection& connection);

// The same over the channel of the WebSocket module, loaded now; where this
// build has no WebSocket TVs, says so (a usage error).
int SendToWsTvByModule(const SendOptions& o, const Settings& settings, const TIdentity& identity,
                       TvProtocol protocol, const std::shared_ptr<FileSystem>& files);

} // namespace rimbota::cli
