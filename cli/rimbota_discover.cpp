// rimbota-discover: finds the TVs on the network. Sends an SSDP search for
// the TVs' remote-control service from every IPv4 interface and lists each
// TV once, with the name and model its device description gives.
// rimbota-send --discover runs it.

#include "cli/command_line.h"
#include "cli/json_line.h"
#include "discovery/discover.h"

#include <iostream>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr std::string_view kProgram = "rimbota-discover";

constexpr const char* kUsage =
    "Usage: rimbota-discover [--timeout MS] [--json]\n"
    "       rimbota-send --discover [--timeout MS] [--json]\n"
    "\n"
    "Finds the TVs on the network (SSDP) and prints one line per TV:\n"
    "  ADDRESS<TAB>NAME<TAB>MODEL\n"
    "or, with --json, one object per TV: address, name, model, location.\n"
    "Name and model are empty when the TV's description could not be had.\n"
    "\n"
    "      --timeout MS   how long to search, in milliseconds (default 2000)\n"
    "  -j, --json         JSON lines\n"
    "  -h, --help         print this help, then exit\n"
    "      --version      print the version, then exit\n"
    "\n"
    "Exit status: 0 when a TV was found, 1 when none was, 2 for usage errors.\n";

enum : int { kOptTimeout = 256, kOptVersion };

} // namespace

int main(int argc, char** argv) {
    long timeout = 2000;
    bool json = false;
    static const option kLong[] = {{"timeout", required_argument, nullptr, kOptTimeout},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {nullptr, 0, nullptr, 0}};
    std::optional<int> status = rimbota::cli::ParseOptions(
        argc, argv, kProgram, "jh", kLong, [&](int c, const std::string& v) -> std::optional<int> {
            switch (c) {
            case kOptTimeout: {
                const std::optional<long> ms = rimbota::cli::ParseNumber(v, 1, 60000);
                if (!ms)
                    return rimbota::cli::UsageError(
                        kProgram, "'" + v + "' is not a time-out in milliseconds (1 to 60000)");
                timeout = *ms;
                break;
            }
            case 'j':
                json = true;
                break;
            case 'h':
                std::cout << kUsage;
                return 0;
            case kOptVersion:
                std::cout << "rimbota-discover " RIMBOTA_VERSION "\n";
                return 0;
            }
            return std::nullopt;
        });
    if (status)
        return *status;
    if (optind < argc)
        return rimbota::cli::UsageError(kProgram,
                                        std::string("unexpected argument '") + argv[optind] + "'");

    const std::unique_ptr<rimbota::ssdp::SsdpNetwork> network =
        rimbota::ssdp::CreateSystemSsdpNetwork();
    const std::vector<rimbota::ssdp::FoundTv> tvs =
        rimbota::ssdp::FindTvs(*network, std::chrono::milliseconds(timeout));
    for (const rimbota::ssdp::FoundTv& tv : tvs) {
        if (json)
            std::cout << rimbota::json::ObjectWriter()
                             .Text("address", tv.address)
                             .Text("name", tv.name)
                             .Text("model", tv.model)
                             .Text("location", tv.location)
                             .Done()
                      << '\n';
        else
            std::cout << tv.address << '\t' << tv.name << '\t' << tv.model << '\n';
    }
    if (tvs.empty()) {
        std::cerr << "rimbota-discover: no TV answered within " << timeout << " ms\n";
        return 1;
    }
    return 0;
}
