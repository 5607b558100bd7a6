#include "sim/options.h"

#include "base/numbers.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/output.h"
#include "identity/hex.h"

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace rimbota::cli {

const char* const kTvSimUsage =
    "Usage: rimbota-tvsim [OPTIONS]\n"
    "\n"
    "Listens like a Samsung TV's network remote service and prints what each\n"
    "connection carried, one JSON object per line, as each connection ends:\n"
    "  {\"peer\":..., \"address\":..., \"id\":..., \"name\":..., \"key\":...}  (or \"text\")\n"
    "  {\"peer\":..., \"error\":..., \"bytes\":...}  for input that is no message\n"
    "A value that is not valid UTF-8 shows U+FFFD for each stray byte and is\n"
    "followed by \"<field>_hex\" with its exact bytes.\n"
    "\n"
    "Options:\n"
    "  -l, --listen ADDR   local IPv4 address to listen on (default 127.0.0.1)\n"
    "  -p, --port PORT     port (default 55000, or the protocol's; 0 picks a free one)\n"
    "  -c, --count N       exit after N connections\n"
    "      --approve MODE  how the authentication is answered: auto (allow every\n"
    "                      remote, the default), ask (ask at the first contact of\n"
    "                      a remote id, allow it on SIGUSR1 or after\n"
    "                      --approve-after), deny (refuse every remote)\n"
    "      --approve-after S  with ask: allow a remote S seconds after it first asked\n"
    "      --question-time S  with ask: how long the TV asks before its question\n"
    "                      times out (default 30)\n"
    "      --answer HEX    send these bytes back on each connection instead\n"
    "      --protocol P    legacy (the default: port-55000 frames), or ws or wss:\n"
    "                      the WebSocket API of TVs of 2016 and later (ports 8001,\n"
    "                      8002), with GET /api/v2/ and, for wss, pairing tokens\n"
    "      --cert FILE, --key FILE  wss: the TV's certificate and key (PEM);\n"
    "                      without them a self-signed one is made at start\n"
    "      --ssdp          also answer SSDP searches (UDP 1900 on the --listen\n"
    "                      interface) for the TV's remote-control service (legacy)\n"
    "                      or its DIAL service (ws, wss), and serve the device\n"
    "                      description they point to over HTTP; the TV is\n"
    "                      announced at start (NOTIFY) and at its end, and answers\n"
    "                      ssdp:all, upnp:rootdevice and its uuid too\n"
    "      --ssdp-at-once  answer searches to the group at once, not after a\n"
    "                      random wait within their MX\n"
    "      --info-port P   wss: also serve plain HTTP on port P, as a TV's 8001\n"
    "                      (GET /api/v2/, no channel: no token goes in the clear;\n"
    "                      default 8001 with --ssdp; 0: a free one)\n"
    "      --mac MAC       the wifiMac GET /api/v2/ gives (default 7e:1a:00:00:00:01)\n"
    "      --power-state S ws, wss: the PowerState GET /api/v2/ gives, on (the\n"
    "                      default) or standby, in which keys are not taken\n"
    "      --renderer-port P  ws, wss: a UPnP MediaRenderer on port P (its\n"
    "                      description at /dmr, RenderingControl's GetVolume,\n"
    "                      SetVolume, GetMute and SetMute; the volume keys move it\n"
    "                      too); default 9197 with --ssdp, none else; 0: a free one\n"
    "      --apps FILE     ws, wss: the apps it lists, a JSON array as TVs give it\n"
    "                      ([{\"appId\":...,\"name\":...,\"app_type\":2}, ...])\n"
    "The apps of a TV of 2016 and later: ed.installedApp.get lists a few built\n"
    "in (Netflix, YouTube, Prime Video, the browser) or --apps; ed.apps.launch prints\n"
    "{\"launch\":ID, \"action_type\":..., \"metaTag\":...}.\n"
    "      --friendly-name NAME  the name the description gives (default\n"
    "                      \"Rimbota TV simulator\")\n"
    "  -h, --help          print this help, then exit\n"
    "      --version       print the version, then exit\n"
    "\n"
    "Keys and texts from a remote that is not allowed carry \"ignored\":\"not allowed\";\n"
    "every message line says what was answered (\"answer\"). A connection whose\n"
    "remote is being asked about stays open until it is allowed or the question\n"
    "times out (30 s, or --question-time).\n"
    "\n"
    "The address and port listened on are printed to standard error.\n"
    "Ends on SIGINT or SIGTERM. Exit status: 0 when it ended normally, 1 when\n"
    "it could not listen, 2 for usage errors.\n";

namespace {

enum : int {
    kOptAnswer = 256,
    kOptVersion,
    kOptApprove,
    kOptApproveAfter,
    kOptQuestionTime,
    kOptSsdp,
    kOptSsdpAtOnce,
    kOptFriendlyName,
    kOptProtocol,
    kOptCert,
    kOptKey,
    kOptInfoPort,
    kOptMac,
    kOptPowerState,
    kOptRendererPort,
    kOptApps
};

} // namespace

std::optional<int> ParseTvSimCommandLine(int argc, char** argv, TvSimOptions& o) {
    static const option kLong[] = {{"listen", required_argument, nullptr, 'l'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"count", required_argument, nullptr, 'c'},
                                   {"answer", required_argument, nullptr, kOptAnswer},
                                   {"approve", required_argument, nullptr, kOptApprove},
                                   {"approve-after", required_argument, nullptr, kOptApproveAfter},
                                   {"question-time", required_argument, nullptr, kOptQuestionTime},
                                   {"ssdp", no_argument, nullptr, kOptSsdp},
                                   {"ssdp-at-once", no_argument, nullptr, kOptSsdpAtOnce},
                                   {"info-port", required_argument, nullptr, kOptInfoPort},
                                   {"mac", required_argument, nullptr, kOptMac},
                                   {"power-state", required_argument, nullptr, kOptPowerState},
                                   {"renderer-port", required_argument, nullptr, kOptRendererPort},
                                   {"apps", required_argument, nullptr, kOptApps},
                                   {"friendly-name", required_argument, nullptr, kOptFriendlyName},
                                   {"protocol", required_argument, nullptr, kOptProtocol},
                                   {"cert", required_argument, nullptr, kOptCert},
                                   {"key", required_argument, nullptr, kOptKey},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {nullptr, 0, nullptr, 0}};
    std::optional<int> status = rimbota::cli::ParseOptions(
        argc, argv, kTvSimProgram, "l:p:c:h", kLong,
        [&](int c, const std::string& value) -> std::optional<int> {
            switch (c) {
            case 'l':
                o.listen = value;
                break;
            case 'p': {
                const std::optional<long> port = rimbota::ParseDecimal(value, 0, 65535);
                if (!port)
                    return UsageError(kTvSimProgram,
                                      "'" + value + "' is not a port number (0 to 65535)");
                o.port = static_cast<int>(*port);
                break;
            }
            case 'c': {
                const std::optional<long> count = rimbota::ParseDecimal(value, 1, 999999999);
                if (!count)
                    return UsageError(kTvSimProgram, "'" + value + "' is not a positive count");
                o.count = *count;
                break;
            }
            case kOptAnswer: {
                const std::optional<std::string> bytes = rimbota::hex::Decode(value);
                if (!bytes)
                    return UsageError(kTvSimProgram,
                                      "'" + value + "' is not a hexadecimal byte string");
                o.answer = *bytes;
                break;
            }
            case kOptApprove:
                if (value == "auto")
                    o.approve = Approve::Auto;
                else if (value == "ask")
                    o.approve = Approve::Ask;
                else if (value == "deny")
                    o.approve = Approve::Deny;
                else
                    return UsageError(kTvSimProgram, "'" + value + "' is not auto, ask or deny");
                break;
            case kOptApproveAfter: {
                const std::optional<long> seconds = rimbota::ParseDecimal(value, 0, 86400);
                if (!seconds)
                    return UsageError(kTvSimProgram, "'" + value + "' is not a number of seconds");
                o.approveAfter = std::chrono::seconds(*seconds);
                break;
            }
            case kOptQuestionTime: {
                const std::optional<long> seconds = rimbota::ParseDecimal(value, 1, 3600);
                if (!seconds)
                    return UsageError(kTvSimProgram,
                                      "'" + value + "' is not a number of seconds (1 to 3600)");
                o.questionTime = std::chrono::seconds(*seconds);
                break;
            }
            case kOptProtocol:
                if (value == "legacy")
                    o.protocol = SimProtocol::Legacy;
                else if (value == "ws")
                    o.protocol = SimProtocol::Ws;
                else if (value == "wss")
                    o.protocol = SimProtocol::Wss;
                else
                    return UsageError(kTvSimProgram, "'" + value + "' is not legacy, ws or wss");
                break;
            case kOptCert:
                o.certFile = value;
                break;
            case kOptKey:
                o.keyFile = value;
                break;
            case kOptFriendlyName:
                o.friendlyName = value;
                break;
            case kOptSsdp:
                o.ssdp = true;
                break;
            case kOptSsdpAtOnce:
                o.ssdpAtOnce = true;
                break;
            case kOptInfoPort: {
                const std::optional<long> p = rimbota::ParseDecimal(value, 0, 65535);
                if (!p)
                    return UsageError(kTvSimProgram, "'" + value + "' is not a port (0 to 65535)");
                o.infoPort = int(*p);
                break;
            }
            case kOptMac:
                o.wifiMac = value;
                break;
            case kOptApps:
                o.appsFile = value;
                break;
            case kOptRendererPort: {
                const std::optional<long> p = rimbota::ParseDecimal(value, 0, 65535);
                if (!p)
                    return UsageError(kTvSimProgram, "'" + value + "' is not a port (0 to 65535)");
                o.rendererPort = int(*p);
                break;
            }
            case kOptPowerState:
                if (value != "on" && value != "standby")
                    return UsageError(kTvSimProgram, "'" + value + "' is not on or standby");
                o.powerState = value;
                break;
            case 'h':
                Print(kTvSimUsage);
                return exit_status::kOk;
            case kOptVersion:
                Print("rimbota-tvsim " RIMBOTA_VERSION "\n");
                return exit_status::kOk;
            }
            return std::nullopt;
        });
    if (status)
        return status;
    if (optind < argc)
        return UsageError(kTvSimProgram, std::string("unexpected argument '") + argv[optind] + "'");
    return std::nullopt;
}

} // namespace rimbota::cli
