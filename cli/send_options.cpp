/*
 * Turns argv into a SendOptions and refuses values outside their ranges before any connection is
 * made. ParseOptions is given the getopt tables and a callback, which stores one option's value or
 * ends the run with a usage status. When the options are through, what is left of argv becomes the
 * keys, and the checks that need more than one option, or the final value of one, follow. Which
 * modes may be combined is mostly decided later, in RunSendProgram, so a command line accepted
 * here can still be refused there.
 */
#include "cli/send_options.h"

#include "base/numbers.h"
#include "base/text.h"
#include "cli/command_line.h"
#include "cli/plain_text.h"
#include "remote/tcp_client.h"
#include "settings/settings_schema.h"

#include <algorithm>

namespace rimbota::cli {

// The numbers in this text are written out by hand. The ranges repeat the checks in
// ParseSendCommandLine and the constants of the header (600000 for --answer, 60 seconds for
// --hold), and the 30 seconds of --pair repeat the default in RunSendProgram. Change both places
// together, or --help promises something the program does not do.
const char* const kSendUsage =
    "Usage:\n"
    "  rimbota-send [OPTIONS] KEY_NAME...\n"
    "  rimbota-send [OPTIONS] --text TEXT\n"
    "  rimbota-send [OPTIONS] -            (commands from standard input)\n"
    "  rimbota-send [OPTIONS] --file FILE  (commands from a file)\n"
    "  rimbota-send [OPTIONS] --pair [--timeout T]\n"
    "  rimbota-send [OPTIONS] --wake [--timeout T] [KEY...]\n"
    "  rimbota-send [OPTIONS] --apps | --app NAME | --url URL | --status | --volume [N]\n"
    "  rimbota-send --discover [--timeout T] [--json]\n"
    "  rimbota-send --save-tv NAME --host HOST [--port PORT]\n"
    "  rimbota-send --identity | --settings-path | --list-keys | --list-tvs\n"
    "  rimbota-send --help | --version\n"
    "\n"
    "Sends each key code (or text) to the TV (to a TV up to 2015 on a connection\n"
    "of its own, to a newer TV over one channel for the run) and prints one line\n"
    "per command: \"Ok KEY_MUTE\", \"Error KEY_MUTE\", \"Ok TEXT\";\n"
    "\"Error Connect\" reports a failing socket call, and its cause goes to\n"
    "standard error.\n"
    "\n"
    "Where the TV is (nothing is sent until one is chosen: --host, --tv, or\n"
    "RemoteHost in the settings file, which the remote asks for at its first start):\n"
    "  -s, --settings FILE  settings file (default: the remote's own Rimbota.ini)\n"
    "  -t, --tv NAME        the TV of section [Samsung_TV NAME] of the settings\n"
    "                       (default: the TV chosen in the remote's TV menu, else\n"
    "                       [Samsung_TV])\n"
    "  -H, --host HOST      TV address, in place of RemoteHost\n"
    "  -p, --port PORT      TV port or service name, in place of RemotePort\n"
    "      --protocol P     how the TV takes commands, in place of Protocol:\n"
    "                       legacy (port 55000, TVs up to about 2015), ws (8001)\n"
    "                       or wss (8002, with a pairing token), TVs of 2016 on\n"
    "What this PC tells the TV:\n"
    "      --pc-address A   this PC's address\n"
    "      --pc-id ID       this PC's id (normally its adapter MAC address)\n"
    "      --name NAME      the name the TV shows for this remote\n"
    "What is sent:\n"
    "  -T, --text TEXT      type TEXT into the TV instead of sending keys\n"
    "  -f, --file FILE      commands from FILE; \"-\" as the only key reads them\n"
    "                       from standard input. One or more key names a line,\n"
    "                       \"text:...\" for a text, \"#\" starts a comment.\n"
    "                       Each is sent as soon as its line is read.\n"
    "  -d, --delay MS       wait MS milliseconds between commands\n"
    "  -r, --repeat N       send each command N times\n"
    "      --hold S         press each key, hold it S seconds (decimals, at most 60),\n"
    "                       then release it: TVs of 2016 and later\n"
    "      --apps           list the TV's apps: ID and name, one a line\n"
    "      --app NAME       launch the app of that name (any letter case) or ID\n"
    "      --url URL        open the TV's browser at URL (http or https)\n"
    "                       (these three: TVs of 2016 and later)\n"
    "      --strict         refuse key names that are not in --list-keys\n"
    "                       (otherwise they are sent, with a warning)\n"
    "The TV's answer:\n"
    "  -a, --answer[=MS]    wait up to MS (1 to 600000, default 1000) for what the\n"
    "                       TV says and print it beside the outcome: (allowed),\n"
    "                       (denied), (waiting), (timed out), (unknown: HEX),\n"
    "                       (no answer)\n"
    "      --pair           ask the TV to allow this PC, and wait for its user\n"
    "      --timeout T      how long --pair waits (default 30), --discover\n"
    "                       searches (default 2) or --wake waits (default 15), in\n"
    "                       seconds (\"1.5\"), or in milliseconds with \"ms\" (\"1500ms\");\n"
    "                       with a TV of 2016 and later, also how long a command\n"
    "                       waits for the TV to decide on this PC (default 30)\n"
    "      --wake           power the TV on first (Wake-on-LAN to its Mac), wait\n"
    "                       until its port takes connections, then send\n"
    "      --discover       find the TVs on the network (SSDP) and list them\n"
    "      --volume [N]     the TV's volume (and whether it is muted), from its\n"
    "                       UPnP renderer (Renderer=URL, else http://HOST:9197/dmr);\n"
    "                       with N (0 to 100), set it\n"
    "      --status         the TV's power state (on, standby or unreachable), name,\n"
    "                       model and kind, as it says at /api/v2/ (its own port\n"
    "                       and protocol, then port 8001)\n"
    "Output:\n"
    "  -q, --quiet          print nothing on standard output\n"
    "  -j, --json           one JSON object per command (or TV) instead\n"
    "Other:\n"
    "      --save-tv NAME   store --host (and --port) as the TV named NAME\n"
    "      --list-tvs       list the TVs: name, host, port, kind ([Samsung_TV] first)\n"
    "      --forget TV      drop the token and the pinned certificate of a TV\n"
    "                       (a named TV, HOST:PORT, or HOST: all of its ports)\n"
    "      --identity       print this PC's name, address and id\n"
    "      --settings-path  print the settings file used\n"
    "      --list-keys      print the key names the remote knows\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
    "Control characters in what is printed as plain text are shown escaped\n"
    "(\\t, \\n, \\x01).\n"
    "\n"
    "Exit status: 0 when every command was delivered (and --pair was allowed),\n"
    "1 when any was not, 2 for usage errors and other errors (no TV chosen\n"
    "among them), 3 when the TV denied this PC (--answer, --pair), 4 when\n"
    "--pair got no decision.\n";

namespace {

// Codes for the options that have no short letter. They start at 256, above the range of an 8-bit
// character, so that none can equal a letter such as 's' (115) in the switch below. The others
// count up from there: kOptPcId is 257, kOptName 258.
enum : int {
    kOptPcAddress = 256,
    kOptPcId,
    kOptName,
    kOptStrict,
    kOptPair,
    kOptWake,
    kOptTimeout,
    kOptDiscover,
    kOptSaveTv,
    kOptListTvs,
    kOptIdentity,
    kOptSettingsPath,
    kOptListKeys,
    kOptVersion,
    kOptProtocol,
    kOptForget,
    kOptHold,
    kOptApps,
    kOptApp,
    kOptUrl,
    kOptStatus,
    kOptVolume,
};

// Gives back the exit status, so that a failed check can report and leave in one statement. In the
// callers the int becomes a filled optional, which is what ends the run.
int Usage(std::string_view message) {
    return UsageError(kSendProgram, message);
}

} // namespace

// Works in two passes: the options first, through the callback, then the operands and the checks
// across options. An empty result means that the run goes on. After an error o keeps whatever was
// stored up to then, so a caller must return the status and not act on o.
std::optional<int> ParseSendCommandLine(int argc, char** argv, SendOptions& o) {
    using std::chrono::milliseconds;
    // A row with a letter shares its case with the short option, so --host and -H run the same
    // code. The null third column makes getopt_long return the fourth. The row of zeros must stay
    // last, since getopt_long finds the end of the table by it. A new option needs a row here, a
    // case in the switch and, if it has a letter, a place in the short option string.
    static const option kLong[] = {{"settings", required_argument, nullptr, 's'},
                                   {"tv", required_argument, nullptr, 't'},
                                   {"host", required_argument, nullptr, 'H'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"pc-address", required_argument, nullptr, kOptPcAddress},
                                   {"pc-id", required_argument, nullptr, kOptPcId},
                                   {"name", required_argument, nullptr, kOptName},
                                   {"text", required_argument, nullptr, 'T'},
                                   {"file", required_argument, nullptr, 'f'},
                                   {"delay", required_argument, nullptr, 'd'},
                                   {"repeat", required_argument, nullptr, 'r'},
                                   {"strict", no_argument, nullptr, kOptStrict},
                                   {"answer", optional_argument, nullptr, 'a'},
                                   {"pair", no_argument, nullptr, kOptPair},
                                   {"wake", no_argument, nullptr, kOptWake},
                                   {"timeout", required_argument, nullptr, kOptTimeout},
                                   {"discover", no_argument, nullptr, kOptDiscover},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"save-tv", required_argument, nullptr, kOptSaveTv},
                                   {"list-tvs", no_argument, nullptr, kOptListTvs},
                                   {"identity", no_argument, nullptr, kOptIdentity},
                                   {"settings-path", no_argument, nullptr, kOptSettingsPath},
                                   {"list-keys", no_argument, nullptr, kOptListKeys},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {"protocol", required_argument, nullptr, kOptProtocol},
                                   {"forget", required_argument, nullptr, kOptForget},
                                   {"hold", required_argument, nullptr, kOptHold},
                                   {"apps", no_argument, nullptr, kOptApps},
                                   {"app", required_argument, nullptr, kOptApp},
                                   {"url", required_argument, nullptr, kOptUrl},
                                   {"status", no_argument, nullptr, kOptStatus},
                                   {"volume", optional_argument, nullptr, kOptVolume},
                                   {nullptr, 0, nullptr, 0}};
    // Builds the message around the refused value. The value goes through Shown because it comes
    // straight from the command line and may hold control characters, which plain text output
    // shows escaped.
    auto notA = [](const std::string& value, const char* what) {
        return Usage(Concat({"'", Shown(value), "' is not ", what}));
    };
    // In the short option string one colon means that a value is required, two that it is
    // optional, none that the option is a flag. An optional value counts only when it is attached:
    // -a500 waits 500 ms, while in "-a 500" the 500 is left over as an operand and becomes a key
    // name.
    std::optional<int> status = ParseOptions(
        argc, argv, kSendProgram, "s:t:H:p:T:f:d:r:a::qjh", kLong,
        [&](int c, const std::string& v) -> std::optional<int> {
            switch (c) {
            // The plain text options are stored unchecked. An unset optional means that the option
            // was not given, which later code tells apart from an empty value: IdentityFor, for
            // one, asks the system only for what is unset.
            case 's':
                o.settingsFile = v;
                break;
            case 't':
                o.tv = v;
                break;
            case 'H':
                o.host = v;
                break;
            // Kept as text because a service name is allowed too. A numeric port is checked once
            // all options are read, at the end of this function.
            case 'p':
                o.port = v;
                break;
            case kOptPcAddress:
                o.pcAddress = v;
                break;
            case kOptPcId:
                o.pcId = v;
                break;
            case kOptName:
                o.name = v;
                break;
            case 'T':
                o.text = v;
                break;
            case 'f':
                o.file = v;
                break;
            case 'd':
                // 0 is allowed and means no pause; the upper limit is one hour. The limits stand
                // again in the message, so change them in both places.
                if (const std::optional<long> n = ParseDecimal(v, 0, 3600000))
                    o.delay = milliseconds(*n);
                else
                    return notA(v, "a delay in milliseconds (0 to 3600000)");
                break;
            case 'r':
                // At least 1, since ForEachCommand counts up to this number and would send nothing
                // for 0.
                if (const std::optional<long> n = ParseDecimal(v, 1, 1000000))
                    o.repeat = *n;
                else
                    return notA(v, "a repeat count (1 to 1000000)");
                break;
            case kOptStrict:
                o.strict = true;
                break;
            case 'a':
                o.answerWait = milliseconds(1000);
                // A wait of nothing would never read what the TV says.
                if (!v.empty()) {
                    // Replaces the default set above: --answer alone leaves 1000 ms, --answer=250
                    // makes it 250 ms.
                    if (const std::optional<long> n = ParseDecimal(v, 1, 600000))
                        o.answerWait = milliseconds(*n);
                    else
                        return notA(v, "a time in milliseconds (1 to 600000)");
                }
                break;
            case kOptPair:
                o.pair = true;
                break;
            case kOptWake:
                o.wake = true;
                break;
            case kOptTimeout:
                // Several modes share this option, so only the widest range is applied here, from
                // 0 to the hour that --pair may wait. "1.5" gives 1500 ms. The narrower range of
                // --discover is checked after the loop, because --discover may come after
                // --timeout on the command line.
                o.timeout = ParseDuration(v, milliseconds(0), kMaxPairTimeout);
                if (!o.timeout)
                    return notA(v, "a time-out (seconds, such as 30 or 1.5, or \"1500ms\")");
                break;
            case kOptDiscover:
                o.discover = true;
                break;
            case 'q':
                o.quiet = true;
                break;
            case 'j':
                o.json = true;
                break;
            case kOptSaveTv:
                o.saveTv = v;
                break;
            case kOptListTvs:
                o.listTvs = true;
                break;
            case kOptIdentity:
                o.identity = true;
                break;
            case kOptSettingsPath:
                o.settingsPath = true;
                break;
            case kOptListKeys:
                o.listKeys = true;
                break;
            case 'h':
                o.help = true;
                break;
            case kOptVersion:
                o.version = true;
                break;
            case kOptProtocol:
                // Parsed only to refuse a bad name early. The text itself is stored, as
                // RunSendProgram parses it again by the same path as a Protocol read from the
                // settings.
                if (!ParseTvProtocol(v))
                    return notA(v, "a TV protocol (legacy, ws or wss)");
                o.protocol = v;
                break;
            case kOptForget:
                o.forget = v;
                break;
            case kOptHold:
                // From 1 ms up to kMaxHold, so a hold of 0 is refused: "0.5" gives 500 ms, "61" is
                // an error. That the TV is new enough to hold keys can only be checked once its
                // protocol is known, in RunSendProgram.
                o.hold = ParseDuration(v, milliseconds(1), kMaxHold);
                if (!o.hold)
                    return notA(v, "a time to hold a key (seconds, such as 2 or 0.5, at most 60)");
                break;
            case kOptApps:
                o.apps = true;
                break;
            case kOptApp:
                o.app = v;
                break;
            case kOptUrl:
                if (!IsBrowsableUrl(v))
                    return notA(v, "an address the TV's browser opens (http:// or https://)");
                o.url = v;
                break;
            case kOptStatus:
                o.status = true;
                break;
            case kOptVolume:
                o.volume = true;
                // The level is assigned inside the condition. With no attached value the
                // assignment is skipped and volumeLevel stays unset, which asks for the volume
                // instead of setting it; --volume=35 stores 35, and --volume=101 leaves it empty
                // and ends in the error.
                if (!v.empty() && !(o.volumeLevel = ParseDecimal(v, 0, 100)))
                    return notA(v, "a volume (0 to 100)");
                break;
            }
            // The option was taken and parsing goes on. A filled result, as from notA, is the exit
            // status of a refused value.
            return std::nullopt;
        });
    if (status)
        return status;
    // optind is where getopt left off: the first argument that is not an option. A lone "-" is no
    // option to getopt, so it lands here as well, and FromStandardInput recognises it when it is
    // the only key.
    for (int i = optind; i < argc; ++i)
        o.keys.emplace_back(argv[i]);
    // --volume N, as well as --volume=N.
    if (o.volume && !o.volumeLevel && o.keys.size() == 1) {
        // In "--volume 20" getopt does not attach the 20, so it arrives as the only key. It has to
        // be a level then: "--volume KEY_MUTE" is an error, not a volume query followed by a key.
        if (!(o.volumeLevel = ParseDecimal(o.keys[0], 0, 100)))
            return Usage(Concat({"'", Shown(o.keys[0]), "' is not a volume (0 to 100)"}));
        // The operand has been used up as the level. Left in place, RunSendProgram would count it
        // as a key name to send.
        o.keys.clear();
    }
    // Here the order of the options no longer matters. --timeout 90 passes the general check but
    // is 90000 ms, above the 60000 of kMaxDiscoverTimeout, and so is refused with --discover; so
    // is 0, which --pair and --wake get past this parser with.
    if (o.discover && o.timeout && (o.timeout->count() < 1 || *o.timeout > kMaxDiscoverTimeout))
        return Usage("--discover searches for 1 ms to 60 s, not " + DurationText(*o.timeout));
    // A port number given here must be one: 1 to 65535.
    if (o.port)
        if (std::optional<std::int32_t> n = ParseInteger(*o.port);
            (n && (*n < 1 || *n > 65535)) || (!n && AllDigits(*o.port)))
            return Usage(Concat({"'", Shown(*o.port), "' is not a port number (1 to 65535)"}));
    // A port that gets this far is unset, a number from 1 to 65535, or text such as "http" that is
    // not all digits. "70000" fails the range, and a run of digits that ParseInteger gives no
    // number for is refused too, not taken for a service name.
    return std::nullopt;
}

} // namespace rimbota::cli
