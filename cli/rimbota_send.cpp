// rimbota-send: the remote from a shell. Sends key codes or texts to the TV
// named in the settings file, one connection per command, and prints one line
// per outcome in the words of the remote's log; why a command failed goes to
// standard error.

#include "cli/command_line.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/program_arguments.h"
#include "cli/text_file.h"
#include "identity/host_system.h"
#include "identity/identity.h"
#include "remote/command_sender.h"
#include "remote/key_names.h"
#include "remote/messages.h"
#include "settings/file_system.h"
#include "settings/ini_text.h"
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

using namespace std::chrono_literals;
using rimbota::cli::UsageError;

constexpr std::string_view kProgram = "rimbota-send";

constexpr const char* kUsage =
    "Usage:\n"
    "  rimbota-send [OPTIONS] KEY_NAME...\n"
    "  rimbota-send [OPTIONS] --text TEXT\n"
    "  rimbota-send [OPTIONS] -            (commands from standard input)\n"
    "  rimbota-send [OPTIONS] --file FILE  (commands from a file)\n"
    "  rimbota-send [OPTIONS] --pair [--timeout S]\n"
    "  rimbota-send --discover [--timeout MS] [--json]\n"
    "  rimbota-send --save-tv NAME --host HOST [--port PORT]\n"
    "  rimbota-send --identity | --settings-path | --list-keys | --list-tvs\n"
    "  rimbota-send --help | --version\n"
    "\n"
    "Sends each key code (or text) to the TV on a connection of its own and\n"
    "prints one line per command: \"Ok KEY_MUTE\", \"Error KEY_MUTE\", \"Ok TEXT\";\n"
    "\"Error Connect\" reports a failing socket call, and its cause goes to\n"
    "standard error.\n"
    "\n"
    "Where the TV is:\n"
    "  -s, --settings FILE  settings file (default: the remote's own Rimbota.ini)\n"
    "  -t, --tv NAME        the TV of section [Samsung_TV NAME] of the settings\n"
    "  -H, --host HOST      TV address, in place of RemoteHost\n"
    "  -p, --port PORT      TV port or service name, in place of RemotePort\n"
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
    "      --strict         refuse key names that are not in --list-keys\n"
    "                       (otherwise they are sent, with a warning)\n"
    "The TV's answer:\n"
    "  -a, --answer[=MS]    wait up to MS (default 1000) for what the TV says and\n"
    "                       print it beside the outcome: (allowed), (denied),\n"
    "                       (waiting), (timed out), (unknown: HEX), (no answer)\n"
    "      --pair           ask the TV to allow this PC, and wait for its user\n"
    "      --timeout T      how long --pair waits, in seconds (default 30), or\n"
    "                       --discover, in milliseconds (default 2000)\n"
    "      --discover       find the TVs on the network (SSDP) and list them\n"
    "Output:\n"
    "  -q, --quiet          print nothing on standard output\n"
    "  -j, --json           one JSON object per command (or TV) instead\n"
    "Other:\n"
    "      --save-tv NAME   store --host (and --port) as the TV named NAME\n"
    "      --list-tvs       list the named TVs: name, host, port\n"
    "      --identity       print this PC's name, address and id\n"
    "      --settings-path  print the settings file used\n"
    "      --list-keys      print the key names the remote knows\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
    "Exit status: 0 when every command was delivered (and --pair was allowed),\n"
    "1 when any was not, 2 for usage errors and other errors, 3 when the TV\n"
    "denied this PC (--answer, --pair), 4 when --pair got no decision.\n";

struct Options {
    std::optional<std::string> settingsFile, tv, host, port, pcAddress, pcId, name, text, file,
        saveTv;
    std::optional<long> answerMs, timeout;
    long delayMs = 0;
    long repeat = 1;
    bool identity = false, settingsPath = false, listKeys = false, listTvs = false, help = false,
         version = false, quiet = false, json = false, strict = false, pair = false,
         discover = false;
    std::vector<std::string> keys;
};

enum : int {
    kOptPcAddress = 256,
    kOptPcId,
    kOptName,
    kOptStrict,
    kOptPair,
    kOptTimeout,
    kOptDiscover,
    kOptSaveTv,
    kOptListTvs,
    kOptIdentity,
    kOptSettingsPath,
    kOptListKeys,
    kOptVersion,
};

std::optional<int> ParseCommandLine(int argc, char** argv, Options& o) {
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
                                   {nullptr, 0, nullptr, 0}};
    // A number from min to max into target, or the usage error.
    auto number = [](const std::string& value, long min, long max, const char* what,
                     auto& target) -> std::optional<int> {
        const std::optional<long> n = rimbota::cli::ParseNumber(value, min, max);
        if (!n)
            return UsageError(kProgram, "'" + value + "' is not " + what);
        target = *n;
        return std::nullopt;
    };
    std::optional<int> status = rimbota::cli::ParseOptions(
        argc, argv, kProgram, "s:t:H:p:T:f:d:r:a::qjh", kLong,
        [&](int c, const std::string& v) -> std::optional<int> {
            switch (c) {
            case 's':
                o.settingsFile = v;
                break;
            case 't':
                o.tv = v;
                break;
            case 'H':
                o.host = v;
                break;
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
                return number(v, 0, 3600000, "a delay in milliseconds (0 to 3600000)", o.delayMs);
            case 'r':
                return number(v, 1, 1000000, "a repeat count (1 to 1000000)", o.repeat);
            case kOptStrict:
                o.strict = true;
                break;
            case 'a':
                o.answerMs = 1000;
                if (!v.empty())
                    return number(v, 0, 600000, "a time in milliseconds (0 to 600000)", o.answerMs);
                break;
            case kOptPair:
                o.pair = true;
                break;
            case kOptTimeout:
                return number(v, 0, 3600000, "a time-out", o.timeout);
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
            }
            return std::nullopt;
        });
    if (status)
        return status;
    for (int i = optind; i < argc; ++i)
        o.keys.emplace_back(argv[i]);
    // A port number given here must be one: 1 to 65535.
    if (o.port)
        if (std::optional<std::int32_t> n = rimbota::ParseInteger(*o.port);
            (n && (*n < 1 || *n > 65535)) ||
            (!n && !o.port->empty() && std::all_of(o.port->begin(), o.port->end(), [](char ch) {
                return ch >= '0' && ch <= '9';
            })))
            return UsageError(kProgram, "'" + *o.port + "' is not a port number (1 to 65535)");
    return std::nullopt;
}

// One command: a key name or a text.
struct Command {
    bool isText = false;
    std::string value;
};

// Where the commands come from: the command line, or a stream read line by
// line as it arrives.
class CommandSource {
public:
    explicit CommandSource(std::vector<Command> commands) : m_pending(std::move(commands)) {}
    explicit CommandSource(std::FILE* stream) : m_stream(stream) {}

    // The next command; false at the end.
    bool Next(Command& command) {
        while (m_next >= m_pending.size()) {
            m_pending.clear();
            m_next = 0;
            std::string line;
            if (!m_stream || !rimbota::cli::ReadLine(m_stream, line))
                return false;
            ParseLine(line, m_pending);
        }
        command = m_pending[m_next++];
        return true;
    }

    // A line of a command stream: "text:..." is one text (all of the rest of
    // the line); anything else is key names separated by blanks, up to "#".
    static void ParseLine(std::string line, std::vector<Command>& out) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            return;
        if (line.compare(start, 5, "text:") == 0) {
            out.push_back({true, line.substr(start + 5)});
            return;
        }
        line = line.substr(0, line.find('#'));
        std::size_t pos = 0;
        while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
            const std::size_t end = line.find_first_of(" \t", pos);
            out.push_back({false, line.substr(pos, end - pos)});
            pos = end;
        }
    }

private:
    std::FILE* m_stream = nullptr;
    std::vector<Command> m_pending;
    std::size_t m_next = 0;
};

bool IsKnownKey(std::string_view name) {
    static const std::vector<std::string_view> known = rimbota::KnownKeyNames();
    return std::find(known.begin(), known.end(), name) != known.end();
}

std::string Thousands(std::size_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// The most bytes of a key name or text that one message can carry: its
// Base64 must fit a length field, inside a payload that must fit one too.
constexpr std::size_t kMaxCommandBytes = 49146;

std::string AnswerText(const rimbota::AnswerReader& answer) {
    const rimbota::TvDecision d = answer.Decision();
    if (d == rimbota::TvDecision::None)
        return "no answer";
    if (d == rimbota::TvDecision::Unknown)
        return "unknown: " + rimbota::json::Hex(answer.Bytes());
    return std::string(rimbota::DecisionName(d));
}

// Sends commands and reports each one.
class Sender {
public:
    Sender(const Options& o, const rimbota::Settings& settings, const rimbota::TIdentity& identity)
        : m_o(o), m_sender(settings, identity, m_client) {
        m_client.OnError = [this](rimbota::TcpClient& client, int code) {
            const std::string reason = client.DescribeError(code);
            m_reasons.push_back(reason);
            if (!m_o.quiet && !m_o.json)
                rimbota::cli::Print("Error Connect\n");
            Warn(reason);
        };
        if (o.tv)
            m_sender.Section = rimbota::NamedTvSection(*o.tv);
        m_sender.HostOverride = o.host;
        m_sender.PortOverride = o.port;
        m_sender.KeepAnswers = o.answerMs.has_value() || o.pair;
        m_sender.OnRefused = [this](const std::string& reason) { m_refusal = reason; };
    }

    static void Warn(const std::string& message) {
        rimbota::cli::PrintError("rimbota-send: " + message + '\n');
    }

    // Sends one command and prints its outcome. Throws the port conversion
    // error as the sender does.
    void Send(const Command& c) {
        m_reasons.clear();
        m_refusal.reset();
        const bool ok = c.isText ? m_sender.SendText(c.value) : m_sender.SendKey(c.value);
        if (m_refusal) {
            const std::string what = c.isText ? "text" : "key name";
            const std::string reason = c.value.size() > kMaxCommandBytes
                                           ? what + " of " + Thousands(c.value.size()) +
                                                 " bytes is over the limit of one message (" +
                                                 Thousands(kMaxCommandBytes) + " bytes)"
                                           : *m_refusal;
            m_reasons.push_back(reason);
            Warn(reason);
        }
        std::optional<std::string> answer;
        if (std::unique_ptr<rimbota::AnswerReader> reader = m_sender.TakeAnswer()) {
            reader->ReadFor(std::chrono::milliseconds(*m_o.answerMs));
            answer = AnswerText(*reader);
            m_denied = m_denied || reader->Decision() == rimbota::TvDecision::Denied;
        }
        m_allDelivered = m_allDelivered && ok;
        const std::string label = c.isText ? "TEXT" : c.value;
        if (m_o.quiet)
            return;
        if (m_o.json) {
            rimbota::json::ObjectWriter w;
            w.Text(c.isText ? "text" : "key", c.value).Bool("ok", ok);
            if (!m_reasons.empty()) {
                std::string joined;
                for (const std::string& r : m_reasons)
                    joined += (joined.empty() ? "" : "; ") + r;
                w.Text("error", joined);
            }
            if (answer)
                w.Text("answer", *answer);
            rimbota::cli::PrintLine(w.Done());
            return;
        }
        rimbota::cli::PrintLine((ok ? "Ok " : "Error ") + label +
                                (answer ? " (" + *answer + ")" : std::string()));
    }

    // Asks the TV to allow this PC and waits for its user's decision.
    int Pair(std::chrono::seconds timeout, const std::string& name) {
        m_reasons.clear();
        if (!m_sender.SendPairingRequest()) {
            if (!m_o.quiet)
                rimbota::cli::PrintLine("Error PAIR");
            return 1;
        }
        std::unique_ptr<rimbota::AnswerReader> reader = m_sender.TakeAnswer();
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + timeout;
        bool told = false;
        while (reader && !reader->Done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            reader->Read(left);
            if (!told && reader->Decision() == rimbota::TvDecision::Waiting) {
                told = true;
                if (!m_o.quiet)
                    rimbota::cli::PrintLine("waiting: allow \"" + name + "\" on the TV");
            }
        }
        const rimbota::TvDecision d = reader ? reader->Decision() : rimbota::TvDecision::None;
        const int status = d == rimbota::TvDecision::Allowed  ? 0
                           : d == rimbota::TvDecision::Denied ? 3
                                                              : 4;
        if (!m_o.quiet)
            rimbota::cli::PrintLine(status == 0   ? "allowed"
                                    : status == 3 ? "denied"
                                                  : "no decision");
        return status;
    }

    int Status() const { return m_denied ? 3 : m_allDelivered ? 0 : 1; }

private:
    const Options& m_o;
    rimbota::TcpClient m_client;
    rimbota::CommandSender m_sender;
    std::vector<std::string> m_reasons;
    std::optional<std::string> m_refusal;
    bool m_allDelivered = true;
    bool m_denied = false;
};

int ListTvs(const Options& o, const rimbota::Settings& settings) {
    const std::string prefix = std::string(rimbota::kTvSection) + " ";
    for (const std::string& section : settings.SectionNames()) {
        if (section.size() <= prefix.size() ||
            !rimbota::SameIniName(std::string_view(section).substr(0, prefix.size()), prefix))
            continue;
        const std::string name = section.substr(prefix.size());
        const std::string host = rimbota::TvHost(settings, section);
        const std::string port = rimbota::TvPort(settings, section);
        if (o.json)
            rimbota::cli::Print(rimbota::json::ObjectWriter()
                                    .Text("name", name)
                                    .Text("host", host)
                                    .Text("port", port)
                                    .Done() +
                                '\n');
        else
            rimbota::cli::Print(name + '\t' + host + '\t' + port + '\n');
    }
    return 0;
}

int SaveTv(const Options& o, const rimbota::Settings& settings) {
    if (!rimbota::IsValidTvName(*o.saveTv))
        return UsageError(kProgram, "'" + *o.saveTv + "' cannot name a TV");
    if (!o.host)
        return UsageError(kProgram, "--save-tv needs --host");
    const std::string section = rimbota::NamedTvSection(*o.saveTv);
    try {
        rimbota::WriteTvHost(settings, *o.host, section);
        if (o.port)
            rimbota::WriteTvPort(settings, *o.port, section);
    } catch (const std::exception& e) {
        Sender::Warn(e.what());
        return 2;
    }
    return 0;
}

// The settings' file operations, passed on; once told whom to, the first
// read that fails is reported as it happens (a command then goes to the
// default TV), so that no run reads the file once more only to find out.
class WatchedFiles final : public rimbota::FileSystem {
public:
    explicit WatchedFiles(std::shared_ptr<rimbota::FileSystem> files) : m_files(std::move(files)) {}

    void ReportFailedRead(std::function<void(const std::string& why)> report) {
        m_report = std::move(report);
    }

    rimbota::ReadResult ReadWholeFile(const std::string& path, std::string& content,
                                      std::string& why) override {
        const rimbota::ReadResult result = m_files->ReadWholeFile(path, content, why);
        if (result == rimbota::ReadResult::Failed && m_report)
            std::exchange(m_report, nullptr)(why);
        return result;
    }
    std::unique_ptr<rimbota::WriteLock> LockForWriting(const std::string& path,
                                                       std::chrono::milliseconds wait) override {
        return m_files->LockForWriting(path, wait);
    }
    bool ReplaceFile(const std::string& path, std::string_view content) override {
        return m_files->ReplaceFile(path, content);
    }
    std::string ExecutablePath() override { return m_files->ExecutablePath(); }
    std::string InsidePath(std::string path) const override {
        return m_files->InsidePath(std::move(path));
    }
    bool Exists(const std::string& path) override { return m_files->Exists(path); }
    bool IsWritableFolder(const std::string& folder) override {
        return m_files->IsWritableFolder(folder);
    }
    bool MakeFolders(const std::string& folder) override { return m_files->MakeFolders(folder); }

private:
    std::shared_ptr<rimbota::FileSystem> m_files;
    std::function<void(const std::string& why)> m_report;
};

// Discovery lives in a program of its own, so that sending keys never loads
// what finding TVs needs.
int Discover(const Options& o) {
    const std::string helper =
        rimbota::ProgramFolder(*rimbota::CreateSystemFileSystem()) + "rimbota-discover";
    const std::string timeout = std::to_string(o.timeout.value_or(2000));
    std::vector<const char*> args = {"rimbota-discover", "--timeout", timeout.c_str()};
    if (o.json)
        args.push_back("--json");
    args.push_back(nullptr);
    std::fflush(stdout);
    ::execv(helper.c_str(), const_cast<char* const*>(args.data()));
    Sender::Warn("cannot start " + helper + ": " + std::strerror(errno));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    Options o;
    if (std::optional<int> status = ParseCommandLine(arguments.Count(), arguments.Values(), o))
        return *status;
    if (o.help) {
        rimbota::cli::Print(kUsage);
        return 0;
    }
    if (o.version) {
        rimbota::cli::Print("rimbota-send " RIMBOTA_VERSION "\n");
        return 0;
    }
    if (o.listKeys) {
        for (std::string_view name : rimbota::KnownKeyNames())
            rimbota::cli::Print(std::string(name) + '\n');
        return 0;
    }
    if (o.discover)
        return Discover(o);

    auto files = std::make_shared<WatchedFiles>(rimbota::CreateSystemFileSystem());
    rimbota::SettingsLocation where{o.settingsFile.value_or(""), false};
    if (!o.settingsFile)
        where = rimbota::LocateSettings(*files);
    const std::string& settingsPath = where.path;
    if (o.settingsPath) {
        rimbota::cli::Print(settingsPath + '\n');
        return 0;
    }
    rimbota::Settings fileSettings(settingsPath, files);
    fileSettings.MakeFolderOnWrite(where.inConfigFolder);
    if (o.listTvs)
        return ListTvs(o, fileSettings);
    if (o.saveTv)
        return SaveTv(o, fileSettings);

    rimbota::TIdentity identity;
    // The system is asked only for what the command line did not give.
    if (!o.pcAddress || !o.pcId || !o.name)
        rimbota::ApplyStartupIdentity(identity, *rimbota::CreateSystemHostSystem());
    if (o.pcAddress)
        identity.PcAddress = *o.pcAddress;
    if (o.pcId)
        identity.PcId = *o.pcId;
    if (o.name)
        identity.DisplayName = *o.name;
    if (o.identity) {
        rimbota::cli::Print("name: " + identity.DisplayName + "\naddress: " + identity.PcAddress +
                            "\nid: " + identity.PcId + '\n');
        return 0;
    }

    const bool fromStdin = o.keys.size() == 1 && o.keys[0] == "-";
    const int sources = (o.text ? 1 : 0) + (o.file ? 1 : 0) + (!o.keys.empty() ? 1 : 0);
    if (sources > 1)
        return UsageError(kProgram, "give key names, --text or --file, not more than one");
    if (sources == 0 && !o.pair)
        return UsageError(kProgram, "no key name given");
    if (o.pair && sources != 0)
        return UsageError(kProgram, "--pair sends no keys");

    if (o.tv) {
        const std::vector<std::string> sections = fileSettings.SectionNames();
        const std::string wanted = rimbota::NamedTvSection(*o.tv);
        if (std::none_of(sections.begin(), sections.end(),
                         [&](const std::string& s) { return rimbota::SameIniName(s, wanted); }))
            return UsageError(kProgram, "no TV named '" + *o.tv + "' in " + settingsPath +
                                            " (see --list-tvs)");
    }
    if (!o.host || !o.port)
        files->ReportFailedRead([&settingsPath](const std::string& why) {
            Sender::Warn("cannot read " + settingsPath + ": " + why + "; using the default TV " +
                         std::string(rimbota::kDefaultTvHost) + ':' +
                         std::string(rimbota::kDefaultTvPort));
        });

    // Names from the command line are all checked before anything is sent.
    std::vector<Command> given;
    if (o.text)
        given.push_back({true, *o.text});
    else if (!fromStdin)
        for (const std::string& key : o.keys)
            given.push_back({false, key});
    for (const Command& c : given)
        if (!c.isText && !IsKnownKey(c.value) && o.strict)
            return UsageError(kProgram,
                              "'" + c.value + "' is not a known key name (see --list-keys)");

    Sender sender(o, fileSettings, identity);
    try {
        if (o.pair)
            return sender.Pair(std::chrono::seconds(o.timeout.value_or(30)), identity.DisplayName);

        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
        if (o.file) {
            file.reset(rimbota::cli::OpenToRead(*o.file));
            if (!file) {
                Sender::Warn("cannot read " + *o.file + ": " + std::strerror(errno));
                return 2;
            }
        }
        CommandSource source = o.file      ? CommandSource(file.get())
                               : fromStdin ? CommandSource(stdin)
                                           : CommandSource(given);
        bool first = true;
        Command c;
        while (source.Next(c)) {
            if (!c.isText && !IsKnownKey(c.value)) {
                if (o.strict)
                    return UsageError(kProgram, "'" + c.value +
                                                    "' is not a known key name (see --list-keys)");
                Sender::Warn("warning: '" + c.value +
                             "' is not a known key name; sending it anyway (--strict refuses it)");
            }
            for (long n = 0; n < o.repeat; ++n) {
                if (!first && o.delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(o.delayMs));
                first = false;
                sender.Send(c);
            }
        }
    } catch (const std::exception& e) {
        Sender::Warn(e.what());
        return 2;
    }
    return sender.Status();
}
