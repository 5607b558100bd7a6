#pragma once

// rimbota-tvsim's command line: how the simulated TV behaves.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota::cli {

inline constexpr std::string_view kTvSimProgram = "rimbota-tvsim";

// What --help prints.
extern const char* const kTvSimUsage;

enum class Approve { Auto, Ask, Deny };

struct TvSimOptions {
    std::string listen = "127.0.0.1";
    int port = 55000;
    long count = -1;
    std::optional<std::string> answer;
    Approve approve = Approve::Auto;
    std::optional<std::chrono::seconds> approveAfter;
    bool ssdp = false;
    std::string friendlyName = "Rimbota TV simulator";
};

// Reads argv into o; an exit status when the run ends here.
std::optional<int> ParseTvSimCommandLine(int argc, char** argv, TvSimOptions& o);

} // namespace rimbota::cli
