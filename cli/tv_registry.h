#pragma once

// The TVs rimbota-send knows of: the settings file's own ([Samsung_TV]) and
// the named ones ([Samsung_TV NAME]), which TV a run sends to, and saving one.

#include "cli/send_options.h"
#include "settings/file_system.h"
#include "settings/settings.h"

#include <optional>
#include <string>
#include <vector>

namespace rimbota::cli {

struct NamedTv {
    std::string name;                // empty for the [Samsung_TV] one
    std::optional<std::string> host; // nothing when the section has no RemoteHost
    std::string port;                // RemotePort, or its protocol's
    std::string protocol;            // Protocol as written, "legacy" where missing
};

// The named TVs of a settings text, in file order: one pass over the text.
// With withDefault, the [Samsung_TV] one first (where it names a host).
std::vector<NamedTv> NamedTvs(std::string_view settingsText, bool withDefault = false);

// --list-tvs: one line (or JSON object) per named TV.
int ListTvs(const SendOptions& o, FileSystem& files, const std::string& settingsPath);

// --save-tv NAME: stores --host (and --port) as the TV named NAME.
int SaveTv(const SendOptions& o, const Settings& settings);

// --forget TV: drops the token and pinned certificate of a named TV, of
// HOST:PORT, or of every port of HOST.
int ForgetTv(const SendOptions& o, const Settings& settings, std::shared_ptr<FileSystem> files);

// Whether this run has a TV to send to: --host, or a RemoteHost in the
// section of --tv NAME or of [Samsung_TV]. When it has none, says why and
// how to choose one, and gives the exit status (nothing is dialled then).
std::optional<int> CheckTvChosen(const SendOptions& o, FileSystem& files,
                                 const std::string& settingsPath);

} // namespace rimbota::cli
