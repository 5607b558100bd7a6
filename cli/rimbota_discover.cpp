// rimbota-discover: finds the TVs on the network. Sends an SSDP search for
// the TVs' remote-control service, for the DIAL service of later TVs and
// for UPnP renderers from every IPv4 interface, asks each address at
// :8001/api/v2/, and lists each TV once, with its name, model, protocol and
// MAC address (and its renderer, in JSON). Saves one
// as a named TV on request. rimbota-send --discover runs it.

#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "discovery/discover.h"
#include "remote/renderer.h"
#include "remote/wake_on_lan.h"
#include "remote/ws_messages.h"
#include "settings/file_system.h"
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <algorithm>
#include <chrono>
#include <string>

#ifndef RIMBOTA_VERSION
// Must be a string literal: --version joins it to its neighbours at compile time.
#define RIMBOTA_VERSION "0"
#endif

namespace {

// The time-out's default and limit are repeated in main (2000 ms, one minute), and the exit
// statuses in cli/exit_status.h; a change to one needs the other.
constexpr const char* kUsage =
    "Usage: rimbota-discover [--host ADDRESS] [--first] [--timeout T] [--json]\n"
    "       rimbota-discover --save-tv NAME [ADDRESS] [--settings FILE] [--timeout T]\n"
    "       rimbota-send --discover [--timeout T] [--json]\n"
    "\n"
    "Finds the TVs on the network (SSDP) and prints one line per TV:\n"
    "  ADDRESS<TAB>NAME<TAB>MODEL<TAB>PROTOCOL<TAB>MAC\n"
    "or, with --json, one object per TV: address, name, model, protocol,\n"
    "location, and mac where the TV tells it (renderer: the UPnP renderer at\n"
    "its address, for its volume). PROTOCOL is legacy (port 55000,\n"
    "TVs up to about 2015), ws or wss (TVs of 2016 and later). Name and model\n"
    "are empty when the TV's description could not be had; control\n"
    "characters in them are shown escaped (\\t, \\n, \\x01). Each TV is printed\n"
    "as soon as it is described; the search goes on to the end of the time-out.\n"
    "\n"
    "      --host ADDRESS search the device at this IPv4 address alone (127.0.0.1\n"
    "                     included), by unicast, instead of the whole network\n"
    "      --first        end at the first TV found\n"
    "      --save-tv NAME [ADDRESS]\n"
    "                     store the TV found at ADDRESS (asked itself, as with\n"
    "                     --host; or the only one found) as the TV named NAME,\n"
    "                     with its protocol, MAC address and renderer\n"
    "      --settings FILE\n"
    "                     the settings file --save-tv writes to (default: the\n"
    "                     remote's own)\n"
    "      --timeout T    how long to search, in seconds (default 2; \"1.5\"), or in\n"
    "                     milliseconds with \"ms\" (\"1500ms\"); at most 60 s\n"
    "  -j, --json         JSON lines\n"
    "  -h, --help         print this help, then exit\n"
    "      --version      print the version, then exit\n"
    "\n"
    "Exit status: 0 when a TV was found (and saved), 1 when none was, 2 for\n"
    "usage errors and a TV that could not be saved.\n";

// Numbering starts at 256, above any character, so a long option without a short form cannot be
// taken for 'j', 'h' or getopt's own '?' and ':'.
enum : int { kOptTimeout = 256, kOptVersion, kOptSaveTv, kOptSettings, kOptHost, kOptFirst };

// The name the user ran this as: rimbota-send --discover hands over with
// its own, so that what is said here is signed as the user expects.
std::string ProgramName(const char* argv0) {
    // A null or empty argv0 falls back to the program's own name.
    std::string name = argv0 && *argv0 ? argv0 : "rimbota-discover";
    // Both separators count, so "/usr/bin/rimbota-send" and "C:\bin\rimbota-send" each give
    // "rimbota-send".
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Passed to FindTvs as readInfo: turns the description a TV returned into the fields to list.
// Nothing comes back when the body does not parse as one. Token authentication decides between
// "wss" and "ws"; "legacy" is not chosen here.
std::optional<rimbota::ssdp::TvInfo> ReadTvInfo(std::string_view body) {
    const std::optional<rimbota::TvDeviceInfo> d = rimbota::ParseTvDeviceInfo(body);
    if (!d)
        return std::nullopt;
    // A MAC address as the settings keep it; anything else is not one.
    const std::optional<rimbota::MacAddress> mac = rimbota::ParseMacAddress(d->wifiMac);
    rimbota::ssdp::TvInfo info{d->tokenAuth ? "wss" : "ws", d->name, d->model,
                               mac ? rimbota::MacText(*mac) : std::string(), std::string()};
    // A plain TV's channel is on the port its API is at.
    if (!d->tokenAuth)
        if (const std::optional<rimbota::HttpUrl> uri = rimbota::ParseHttpUrl(d->uri))
            info.port = std::to_string(uri->port);
    // The port is not set for a "wss" TV, or when the uri does not parse. SaveFoundTv takes the
    // protocol's default for an empty port.
    return info;
}

// Called from the search's callback while the search still runs; PrintLine flushes, so a reader of
// a pipe gets the line at once.
void PrintTv(const rimbota::ssdp::FoundTv& tv, bool json) {
    if (json) {
        rimbota::json::ObjectWriter w;
        w.Text("address", tv.address)
            .Text("name", tv.name)
            .Text("model", tv.model)
            .Text("protocol", tv.protocol)
            .Text("location", tv.location);
        // Fields that may be unknown are left out rather than written empty, so a reader must test
        // whether mac, port and renderer are present.
        if (!tv.mac.empty())
            w.Text("mac", tv.mac);
        if (!tv.port.empty())
            w.Text("port", tv.port);
        if (!tv.renderer.empty())
            w.Text("renderer", tv.renderer);
        rimbota::cli::PrintLine(w.Done());
    } else {
        // A tab or line end inside a name would shift the columns, hence Shown. The JSON branch
        // needs no such step, as the writer escapes control characters itself.
        rimbota::cli::PrintLine(rimbota::Concat({tv.address, "\t", rimbota::cli::Shown(tv.name),
                                                 "\t", rimbota::cli::Shown(tv.model), "\t",
                                                 tv.protocol, "\t", rimbota::cli::Shown(tv.mac)}));
    }
}

// --save-tv: the TV found at address (or the only one) as the TV named name.
int SaveFoundTv(const std::string& program, const std::vector<rimbota::ssdp::FoundTv>& tvs,
                const std::string& name, const std::optional<std::string>& address,
                const std::optional<std::string>& settingsFile) {
    using namespace rimbota;
    // Holds pointers into tvs, which stays unchanged for the whole call. Without an address every
    // TV found is a candidate; with one, the comparison is by exact text.
    std::vector<const ssdp::FoundTv*> chosen;
    for (const ssdp::FoundTv& tv : tvs)
        if (!address || tv.address == *address)
            chosen.push_back(&tv);
    if (chosen.empty()) {
        cli::PrintError(program + ": " +
                        (address ? "no TV answered at " + cli::Shown(*address)
                                 : std::string("no TV answered")) +
                        "\n");
        return cli::exit_status::kNoTvFound;
    }
    // Several candidates are possible when no address was given. Nothing is written then; the
    // message offers the first TV's address as an example to copy.
    if (chosen.size() > 1) {
        cli::PrintError(program + ": " + std::to_string(chosen.size()) +
                        " TVs answered: say which with its address, as in "
                        "'--save-tv " +
                        cli::Shown(name) + " " + chosen.front()->address + "'\n");
        return cli::exit_status::kUsage;
    }
    const ssdp::FoundTv& tv = *chosen.front();
    const std::shared_ptr<FileSystem> files = CreateSystemFileSystem();
    // A file named with --settings is used as given, and LocateSettings is not asked at all.
    SettingsLocation where{settingsFile.value_or(""), false};
    if (!settingsFile)
        where = LocateSettings(*files);
    Settings settings(where.path, files);
    settings.MakeFolderOnWrite(where.inConfigFolder);
    const std::string section = NamedTvSection(name);
    // Settled before the port is written, because the default port depends on it. Protocol text
    // that is not recognised counts as Legacy.
    const TvProtocol protocol = ParseTvProtocol(tv.protocol).value_or(TvProtocol::Legacy);
    try {
        WriteTvHost(settings, tv.address, section);
        // A port found with the TV takes precedence over the protocol's default.
        WriteTvPort(settings, tv.port.empty() ? std::string(DefaultTvPort(protocol)) : tv.port,
                    section);
        WriteTvProtocol(settings, protocol, section);
        // The MAC address and the renderer are written when the search learned them; an empty one
        // is skipped, not stored as an empty value.
        if (!tv.mac.empty())
            WriteTvMac(settings, tv.mac, section);
        if (!tv.renderer.empty()) // its volume (rimbota-send --volume)
            settings.WriteSetting(section, kTvRendererKey, tv.renderer);
    } catch (const SettingsWriteError& e) {
        // This handler stands before the general one so that Reason() can be added to the message;
        // an empty reason is left out together with its colon.
        cli::PrintError(program + ": " + e.what() + (e.Reason().empty() ? "" : ": " + e.Reason()) +
                        "\n");
        return cli::exit_status::kUsage;
    } catch (const std::exception& e) {
        cli::PrintError(program + ": " + e.what() + "\n");
        return cli::exit_status::kUsage;
    }
    // The confirmation goes to standard error. With --save-tv the search prints no TV lines, so
    // standard output stays empty.
    cli::PrintError(program + ": saved " + tv.address + " (" + tv.protocol + ") as '" +
                    cli::Shown(name) + "' in " + cli::Shown(settings.Path()) + "\n");
    return cli::exit_status::kOk;
}

} // namespace

int main(int argc, char** argv) {
    using namespace std::chrono;
    // argv[0] exists only when argc is above 0; ProgramName accepts the null pointer.
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    milliseconds timeout(2000);
    bool json = false, first = false;
    std::optional<std::string> saveTv, settingsFile;
    std::optional<rimbota::ssdp::Ipv4Bytes> host;
    static const option kLong[] = {{"timeout", required_argument, nullptr, kOptTimeout},
                                   {"save-tv", required_argument, nullptr, kOptSaveTv},
                                   {"settings", required_argument, nullptr, kOptSettings},
                                   {"host", required_argument, nullptr, kOptHost},
                                   {"first", no_argument, nullptr, kOptFirst},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {nullptr, 0, nullptr, 0}};
    // The handler stores what it reads in the locals above and returns nothing to go on; a status
    // ends the parsing. An option given twice keeps its last value.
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
            case kOptSaveTv:
                // Checked while parsing, so a name that cannot be stored is refused before the
                // network is searched.
                if (!rimbota::IsValidTvName(v))
                    return rimbota::cli::UsageError(
                        program, rimbota::Concat({"'", rimbota::cli::Shown(v),
                                                  "' cannot name a TV (no control characters, "
                                                  "no ']', no blank at either end)"}));
                saveTv = v;
                break;
            case kOptSettings:
                settingsFile = v;
                break;
            case kOptHost:
                host = rimbota::ssdp::ParseIpv4(v);
                if (!host)
                    return rimbota::cli::UsageError(
                        program, rimbota::Concat({"'", rimbota::cli::Shown(v),
                                                  "' is not an IPv4 address (such as "
                                                  "192.168.1.20)"}));
                break;
            case kOptFirst:
                first = true;
                break;
            // Help ends the parsing where it stands: "-h --timeout x" prints the help and returns
            // 0, while "--timeout x -h" has already failed with 2.
            case 'h':
                rimbota::cli::Print(kUsage);
                return rimbota::cli::exit_status::kOk;
            case kOptVersion:
                rimbota::cli::Print("rimbota-discover " RIMBOTA_VERSION "\n");
                return rimbota::cli::exit_status::kOk;
            }
            return std::nullopt;
        });
    // A status is present after --help and --version too, where it is 0, so the test is for
    // presence and not for an error.
    if (status)
        return *status;
    std::optional<std::string> saveAddress;
    if (saveTv && optind < argc)
        saveAddress = argv[optind++];
    // The TV to save named by its address: that address is asked itself, as
    // --host asks it (a TV on this machine's loopback is found so too).
    if (saveAddress && !host) {
        host = rimbota::ssdp::ParseIpv4(*saveAddress);
        if (!host)
            return rimbota::cli::UsageError(program, "'" + rimbota::cli::Shown(*saveAddress) +
                                                         "' is not an IPv4 address");
    }
    // Without --save-tv no operand is consumed, so even a valid address given alone ends up here.
    if (optind < argc)
        return rimbota::cli::UsageError(program, std::string("unexpected argument '") +
                                                     rimbota::cli::Shown(argv[optind]) + "'");

    // Taken from the steady clock, so a change of the system time during the search cannot distort
    // the time reported at the end.
    const steady_clock::time_point start = steady_clock::now();
    const std::unique_ptr<rimbota::ssdp::SsdpNetwork> network =
        rimbota::ssdp::CreateSystemSsdpNetwork();
    rimbota::ssdp::FindOptions find;
    find.readInfo = ReadTvInfo;
    // Left empty unless --host or the address after --save-tv set it; empty means the whole
    // network.
    find.host = host;
    // The callback returns whether to keep searching. With --save-tv and no address none is set:
    // the search must run its full time, or SaveFoundTv could not tell that more than one TV
    // answered.
    if (saveTv && saveAddress) // the TV named: no need to wait for others
        find.found = [&](const rimbota::ssdp::FoundTv& tv) { return tv.address != *saveAddress; };
    else if (!saveTv)
        find.found = [&](const rimbota::ssdp::FoundTv& tv) {
            PrintTv(tv, json);
            return !first;
        };
    // The callbacks hold references to json, first and saveAddress, which outlive this call. The
    // list returned serves --save-tv and the test for an empty result.
    const std::vector<rimbota::ssdp::FoundTv> tvs = rimbota::ssdp::FindTvs(*network, timeout, find);
    if (saveTv)
        return SaveFoundTv(program, tvs, *saveTv, saveAddress, settingsFile);
    // The TVs found were already printed by the callback, so what remains is to report that there
    // were none.
    if (tvs.empty()) {
        // The time measured is reported, not the time-out asked for, and it includes setting up
        // the network.
        const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
        rimbota::cli::PrintError(program + ": no TV answered within " +
                                 rimbota::cli::DurationText(took) + "\n");
        return rimbota::cli::exit_status::kNoTvFound;
    }
    return rimbota::cli::exit_status::kOk;
}
