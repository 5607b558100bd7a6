#pragma once

// rimbota-send's command line: what each option sets, and the grammar.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota::cli {

inline constexpr std::string_view kSendProgram = "rimbota-send";

// What --help prints.
extern const char* const kSendUsage;

struct SendOptions {
    std::optional<std::string> settingsFile, tv, host, port, pcAddress, pcId, name, text, file,
        saveTv, protocol, forget, app, url;
    std::optional<std::chrono::milliseconds> answerWait, timeout;
    std::optional<std::chrono::milliseconds> hold; // each key pressed for this long, then released
    std::chrono::milliseconds delay{0};
    long repeat = 1;
    bool identity = false, settingsPath = false, listKeys = false, listTvs = false, help = false,
         version = false, quiet = false, json = false, strict = false, pair = false,
         discover = false, wake = false, apps = false, status = false, volume = false;
    std::optional<long> volumeLevel; // --volume N: set it to N (0 to 100)
    std::vector<std::string> keys;

    // Commands come line by line from standard input ("-" as the only key).
    bool FromStandardInput() const { return keys.size() == 1 && keys[0] == "-"; }
};

// Reads argv into o; an exit status when the run ends here (a usage error,
// whose message has been printed).
std::optional<int> ParseSendCommandLine(int argc, char** argv, SendOptions& o);

// The longest --timeout each mode takes.
inline constexpr std::chrono::milliseconds kMaxPairTimeout = std::chrono::hours(1);
inline constexpr std::chrono::milliseconds kMaxDiscoverTimeout = std::chrono::minutes(1);
// The longest a key is held.
inline constexpr std::chrono::milliseconds kMaxHold = std::chrono::minutes(1);

} // namespace rimbota::cli
