// rimbota-discover: finds the TVs on the network. Sends an SSDP search for
// the TVs' remote-control service from every IPv4 interface and lists each
// TV once, with the name and model its device description gives.
// rimbota-send --discover runs it.

#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "discovery/discover.h"

#include <chrono>
#include <string>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rimbota-discover [--timeout T] [--json]\n"
    "       rimbota-send --discover [--timeout T] [--json]\n"
    "\n"
    "Finds the TVs on the network (SSDP) and prints one line per TV:\n"
    "  ADDRESS<TAB>NAME<TAB>MODEL\n"
    "or, with --json, one object per TV: address, name, model, location.\n"
    "Name and model are empty when the TV's description could not be had;\n"
    "control characters in them are shown escaped (\\t, \\n, \\x01).\n"
    "\n"
    "      --timeout T    how long to search, in seconds (default 2; \"1.5\"), or in\n"
    "                     milliseconds with \"ms\" (\"1500ms\"); at most 60 s\n"
    "  -j, --json         JSON lines\n"
    "  -h, --help         print this help, then exit\n"
    "      --version      print the version, then exit\n"
    "\n"
    "Exit status: 0 when a TV was found, 1 when none was, 2 for usage errors.\n";

enum : int { kOptTimeout = 256, kOptVersion };

// The name the user ran this as: rimbota-send --discover hands over with
// its own, so that what is said here is signed as the user expects.
std::string ProgramName(const char* argv0) {
    std::string name = argv0 && *argv0 ? argv0 : "rimbota-discover";
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    milliseconds timeout(2000);
    bool json = false;
    static const option kLong[] = {{"timeout", required_argument, nullptr, kOptTimeout},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {nullptr, 0, nullptr, 0}};
    std::optional<int> status = rimbota::cli::ParseOptions(
        argc, argv, program, "jh", kLong, [&](int c, const std::string& v) -> std::optional<int> {
            switch (c) {
            case kOptTimeout: {
                const std::optional<milliseconds> t =
                    rimbota::cli::ParseDuration(v, milliseconds(1), minutes(1));
                if (!t)
                    return rimbota::cli::UsageError(
                        program, rimbota::Concat({"'", rimbota::cli::Shown(v),
                                                  "' is not a time-out from 1 ms to 60 s (such "
                                                  "as 2, 1.5 or \"1500ms\")"}));
                timeout = *t;
                break;
            }
            case 'j':
                json = true;
                break;
            case 'h':
                rimbota::cli::Print(kUsage);
                return rimbota::cli::exit_status::kOk;
            case kOptVersion:
                rimbota::cli::Print("rimbota-discover " RIMBOTA_VERSION "\n");
                return rimbota::cli::exit_status::kOk;
            }
            return std::nullopt;
        });
    if (status)
        return *status;
    if (optind < argc)
        return rimbota::cli::UsageError(program, std::string("unexpected argument '") +
                                                     rimbota::cli::Shown(argv[optind]) + "'");

    const steady_clock::time_point start = steady_clock::now();
    const std::unique_ptr<rimbota::ssdp::SsdpNetwork> network =
        rimbota::ssdp::CreateSystemSsdpNetwork();
    const std::vector<rimbota::ssdp::FoundTv> tvs = rimbota::ssdp::FindTvs(*network, timeout);
    for (const rimbota::ssdp::FoundTv& tv : tvs) {
        if (json)
            rimbota::cli::PrintLine(rimbota::json::ObjectWriter()
                                        .Text("address", tv.address)
                                        .Text("name", tv.name)
                                        .Text("model", tv.model)
                                        .Text("location", tv.location)
                                        .Done());
        else
            rimbota::cli::PrintLine(tv.address + '\t' + rimbota::cli::Shown(tv.name) + '\t' +
                                    rimbota::cli::Shown(tv.model));
    }
    if (tvs.empty()) {
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        rimbota::cli::PrintError(program + ": no TV answered within " +
                                 rimbota::cli::DurationText(took) + "\n");
        return rimbota::cli::exit_status::kNoTvFound;
    }
    return rimbota::cli::exit_status::kOk;
}
