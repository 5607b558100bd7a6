/*
 * Runs rimbota-send from argv to the exit status. RunSendProgram parses the options and then tries
 * the modes in a fixed order: those that need no settings first, then those that only need the
 * settings file, then those that need a TV and its protocol. Commands go to a newer TV through
 * sendToWsTv or the WebSocket module, and to an older one through a Sender fed by ForEachCommand.
 * Checks that need no TV come before the TV is looked up, so a faulty command line ends before
 * anything is sent. Parts left null in SendServices are replaced by the system's own, created
 * where they are needed.
 */
#include "cli/send_program.h"

#include "base/text.h"
#include "cli/command_line.h"
#include "cli/command_source.h"
#include "cli/discover_handoff.h"
#include "cli/exit_status.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/send_options.h"
#include "cli/sender.h"
#include "cli/text_file.h"
#include "cli/tv_registry.h"
#include "cli/tv_status.h"
#include "cli/tv_volume.h"
#include "cli/wake_step.h"
#include "cli/watched_files.h"
#include "cli/ws_sender.h"
#include "identity/identity.h"
#include "remote/key_names.h"
#include "remote/tcp_client.h"
#include "settings/ini_text.h"
#include "settings/settings.h"
#include "settings/settings_location.h"
#include "settings/settings_schema.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#ifndef RIMBOTA_VERSION
// Must be a string literal, not a bare number: --version joins it to the literals beside it at
// compile time.
#define RIMBOTA_VERSION "0"
#endif

namespace rimbota::cli {
namespace {

// Compares exactly, letter case included, so "key_mute" does not count as KEY_MUTE. The list is
// built once and kept, as this runs for each key of a stream.
bool IsKnownKey(std::string_view name) {
    static const std::vector<std::string_view> known = KnownKeyNames();
    return std::find(known.begin(), known.end(), name) != known.end();
}

// The known key name closest to name (letter case aside), where one is
// near enough to be what was meant: at most a third of it mistyped.
std::optional<std::string_view> ClosestKey(std::string_view name) {
    // Stays empty when no name is near enough.
    std::optional<std::string_view> best;
    // One more than the largest distance accepted, since the test below is a strict "less than".
    // For the 7 letters of "KEY_MUT" it is 7 / 3 + 1 = 3, so up to 2 edits pass; names shorter
    // than 6 letters may differ by 1.
    std::size_t bestDistance = std::max<std::size_t>(1, name.size() / 3) + 1;
    std::vector<std::size_t> row, next;
    for (std::string_view known : KnownKeyNames()) {
        // Levenshtein, one row at a time.
        row.resize(known.size() + 1);
        // Both rows need the new size because they are swapped after each letter. Values left from
        // the last known name do no harm: row is filled just below, and next is written in full
        // before it is read.
        next.resize(known.size() + 1);
        // The distance from an empty start of name to the first j letters of known is j
        // insertions.
        for (std::size_t j = 0; j <= known.size(); ++j)
            row[j] = j;
        // At the top of each round row[j] is the distance between the first i - 1 letters of name
        // and the first j of known. The three choices in the minimum are a letter dropped, a
        // letter added, and a letter kept or replaced.
        for (std::size_t i = 1; i <= name.size(); ++i) {
            next[0] = i;
            for (std::size_t j = 1; j <= known.size(); ++j)
                next[j] = std::min(
                    {row[j] + 1, next[j - 1] + 1,
                     row[j - 1] + (AsciiLower(name[i - 1]) == AsciiLower(known[j - 1]) ? 0 : 1)});
            std::swap(row, next);
        }
        // After the last swap the result is in row, not in next. On a tie the earlier name of the
        // list stays.
        if (row[known.size()] < bestDistance) {
            bestDistance = row[known.size()];
            best = known;
        }
    }
    return best;
}

// Gives an empty string when nothing is close, so callers can join it into a message without a
// test. As ClosestKey ignores case, "key_mute" leads to KEY_MUTE at distance 0.
std::string DidYouMean(std::string_view name) {
    const std::optional<std::string_view> key = ClosestKey(name);
    return key ? Concat({" (did you mean ", *key, "?)"}) : std::string();
}

int UnknownKey(const std::string& name) {
    return UsageError(kSendProgram, Concat({"'", Shown(name), "' is not a known key name",
                                            DidYouMean(name), " (see --list-keys)"}));
}

// Fills the identity from the system first and lays the command line's values over it. With --name
// alone, address and id come from the system; with all three options given, the system is not
// asked at all.
TIdentity IdentityFor(const SendOptions& o, HostSystem* host) {
    TIdentity identity;
    // The system is asked only for what the command line did not give.
    if (!o.pcAddress || !o.pcId || !o.name) {
        if (host)
            ApplyStartupIdentity(identity, *host);
        else
            ApplyStartupIdentity(identity, *CreateSystemHostSystem());
    }
    // These must follow ApplyStartupIdentity, which works on the whole identity and could
    // otherwise replace what the user gave.
    if (o.pcAddress)
        identity.PcAddress = *o.pcAddress;
    if (o.pcId)
        identity.PcId = *o.pcId;
    if (o.name)
        identity.DisplayName = *o.name;
    return identity;
}

} // namespace

// Picks one source of commands: the file, standard input, or the list made from --text or the
// keys. The caller has made sure that no two are given. An empty result says only that the
// commands ran out normally; whether they were delivered is for the owner of send to know.
std::optional<int> ForEachCommand(const SendOptions& o,
                                  const std::function<void(const Command&)>& send) {
    std::vector<Command> given;
    if (o.text)
        given.push_back({true, *o.text});
    else if (!o.FromStandardInput())
        for (const std::string& key : o.keys)
            given.push_back({false, key});

    // Declared before source, so it is destroyed after it and the stream stays open as long as
    // source may read it. The standard input is not put in here and so is not closed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    if (o.file) {
        file.reset(OpenToRead(*o.file));
        if (!file) {
            Warn("cannot read " + *o.file + ": " + std::strerror(errno));
            return exit_status::kUsage;
        }
    }
    CommandSource source = o.file                  ? CommandSource(file.get(), *o.file)
                           : o.FromStandardInput() ? CommandSource(stdin, "standard input")
                                                   : CommandSource(given);
    // The delay goes between sends, not before the first or after the last, and repeats count as
    // sends. Two keys with --repeat 3 and --delay 100 make 6 sends and 5 pauses, 500 ms in all.
    bool first = true;
    Command c;
    while (source.Next(c)) {
        if (!c.isText && !IsKnownKey(c.value)) {
            // In a stream this stops at the unknown name, and the commands before it have already
            // been sent. Keys of the command line were checked up front by RunSendProgram.
            if (o.strict)
                return UnknownKey(c.value);
            Warn("warning: '" + Shown(c.value) + "' is not a known key name" + DidYouMean(c.value) +
                 "; sending it anyway (--strict refuses it)");
        }
        for (long n = 0; n < o.repeat; ++n) {
            if (!first && o.delay.count() > 0)
                std::this_thread::sleep_for(o.delay);
            first = false;
            send(c);
        }
    }
    // Next ends the loop both at the end of the input and on a failed read; only this tells them
    // apart.
    if (source.Problem()) {
        Warn(*source.Problem());
        return exit_status::kUsage;
    }
    return std::nullopt;
}

// The order of the modes is part of the behaviour: the first one that applies returns, and later
// options are then not looked at.
int RunSendProgram(int argc, char** argv, const SendServices& services) {
    SendOptions o;
    if (std::optional<int> status = ParseSendCommandLine(argc, argv, o))
        return *status;
    if (o.help) {
        Print(kSendUsage);
        return exit_status::kOk;
    }
    if (o.version) {
        Print("rimbota-send " RIMBOTA_VERSION "\n");
        return exit_status::kOk;
    }
    if (o.listKeys) {
        for (std::string_view name : KnownKeyNames())
            Print(std::string(name) + '\n');
        return exit_status::kOk;
    }
    // The wrapper is shared with Settings, so the callback set further down through
    // ReportFailedRead hears of reads made by it.
    auto files =
        std::make_shared<WatchedFiles>(services.files ? services.files : CreateSystemFileSystem());
    if (o.discover)
        return HandOverToDiscovery(o, *files);

    // A path given with --settings is used as it stands; the search for the remote's own file runs
    // only without it.
    SettingsLocation where{o.settingsFile.value_or(""), false};
    if (!o.settingsFile)
        where = LocateSettings(*files);
    const std::string& settingsPath = where.path;
    if (o.settingsPath) {
        Print(settingsPath + '\n');
        return exit_status::kOk;
    }
    Settings settings(settingsPath, files);
    settings.MakeFolderOnWrite(where.inConfigFolder);
    if (o.listTvs)
        return ListTvs(o, *files, settings.Path());
    if (o.saveTv)
        return SaveTv(o, settings);
    if (o.forget)
        return ForgetTv(o, settings, files);

    // Needs no TV, so it comes before the checks on keys and on the chosen TV.
    if (o.identity) {
        const TIdentity identity = IdentityFor(o, services.host);
        Print("name: " + Shown(identity.DisplayName) + "\naddress: " + Shown(identity.PcAddress) +
              "\nid: " + Shown(identity.PcId) + '\n');
        return exit_status::kOk;
    }

    // "-" counts as a key here, so "--text hi -" makes 2 sources and is refused. ForEachCommand
    // relies on this, as it would quietly prefer one source.
    const int sources = (o.text ? 1 : 0) + (o.file ? 1 : 0) + (!o.keys.empty() ? 1 : 0);
    if (sources > 1)
        return UsageError(kSendProgram, "give key names, --text or --file, not more than one");
    const int appModes = (o.apps ? 1 : 0) + (o.app ? 1 : 0) + (o.url ? 1 : 0);
    if (appModes > 1 || (appModes == 1 && (sources != 0 || o.pair || o.hold)))
        return UsageError(kSendProgram, "give one of --apps, --app and --url, without keys");
    if (sources == 0 && !o.pair && !o.wake && appModes == 0 && !o.status && !o.volume)
        return UsageError(kSendProgram, "no key name given");
    if (o.pair && sources != 0)
        return UsageError(kSendProgram, "--pair sends no keys");
    if (o.hold && (o.text || o.pair))
        return UsageError(kSendProgram, "--hold holds keys: give key names");
    // Names from the command line are all checked before anything is sent.
    if (o.strict && !o.text && !o.FromStandardInput())
        for (const std::string& key : o.keys)
            if (!IsKnownKey(key))
                return UnknownKey(key);

    // No TV given: the one chosen in the remote's TV menu, as the remote
    // sends to it; [Samsung_TV] where none is chosen, or it is gone.
    if (!o.tv && !o.host)
        if (std::string chosen = CurrentTvName(settings); !chosen.empty()) {
            // The chosen name is taken only if its section still exists. Otherwise o.tv stays
            // unset and the lookup falls back to [Samsung_TV].
            const std::vector<std::string> sections = settings.SectionNames();
            const std::string section = NamedTvSection(chosen);
            if (std::any_of(sections.begin(), sections.end(),
                            [&](const std::string& n) { return SameIniName(n, section); }))
                o.tv = std::move(chosen);
        }
    if (std::optional<int> status = CheckTvChosen(o, *files, settings.Path()))
        return *status;
    // With --host and no --tv this is [Samsung_TV], so its protocol applies to that host unless
    // --protocol is given.
    const std::string section = o.tv ? NamedTvSection(*o.tv) : std::string(kTvSection);
    const std::string protocolText = o.protocol ? *o.protocol : TvProtocolText(settings, section);
    const std::optional<TvProtocol> protocol = ParseTvProtocol(protocolText);
    if (!protocol)
        return UsageError(kSendProgram,
                          Concat({"'", Shown(protocolText), "' in [", Shown(section), "] of ",
                                  settings.Path(), " is not a TV protocol (legacy, ws or wss)"}));
    if (o.hold && !IsNewerTv(*protocol)) {
        Warn("a TV up to 2015 (the legacy protocol) has no held keys: --hold needs a TV of "
             "2016 and later (ws, wss)");
        return exit_status::kUsage;
    }
    if (appModes != 0 && !IsNewerTv(*protocol)) {
        Warn("a TV up to 2015 (the legacy protocol) has no apps: --apps, --app and --url need "
             "a TV of 2016 and later (ws, wss)");
        return exit_status::kUsage;
    }
    // Returns before --status, --wake and any sending.
    if (o.volume) {
        // Created only when none was passed in, and held in a local so that it lives until the
        // call returns.
        std::unique_ptr<SocketApi> ownSockets =
            services.sockets ? nullptr : CreateSystemSocketApi();
        return TvVolume(o, settings, section, services.sockets ? *services.sockets : *ownSockets);
    }
    if (o.status) {
        std::unique_ptr<SocketApi> ownSockets =
            services.sockets ? nullptr : CreateSystemSocketApi();
        return ShowTvStatus(o, settings, section, *protocol,
                            services.sockets ? *services.sockets : *ownSockets);
    }
    if (o.wake) {
        std::unique_ptr<SocketApi> ownSockets =
            services.sockets ? nullptr : CreateSystemSocketApi();
        std::unique_ptr<WakeNetwork> ownWake = services.wake ? nullptr : CreateSystemWakeNetwork();
        // An empty result means that the run goes on to send; a status ends it here.
        if (std::optional<int> status = WakeStep(o, settings, section, *protocol,
                                                 services.sockets ? *services.sockets : *ownSockets,
                                                 services.wake ? *services.wake : *ownWake))
            return *status;
    }
    // The program that links the WebSocket code passes sendToWsTv and uses it directly; without it
    // the module is loaded.
    if (IsNewerTv(*protocol)) {
        const TIdentity identity = IdentityFor(o, services.host);
        if (services.sendToWsTv)
            return services.sendToWsTv(o, settings, identity, *protocol, files);
        // WebSocket and TLS come from their module, loaded here: a legacy
        // key never loads them.
        return SendToWsTvByModule(o, settings, identity, *protocol, files);
    }
    // With both --host and --port given the address does not depend on the file, so a failed read
    // is not reported. The callback refers to settings and o, which must outlive reads made
    // through files.
    if (!o.host || !o.port)
        files->ReportFailedRead([&settings, &o](const std::string& why) {
            Warn("cannot read " + settings.Path() + ": " + why +
                 (o.host ? "; using port " + std::string(kDefaultTvPort) : std::string()));
        });

    const TIdentity identity = IdentityFor(o, services.host);
    Sender sender(o, settings, identity, services.sockets, *protocol);
    try {
        if (o.pair)
            return sender.Pair(o.timeout.value_or(std::chrono::seconds(30)), identity.DisplayName);
        if (std::optional<int> status =
                ForEachCommand(o, [&](const Command& c) { sender.Send(c); }))
            return *status;
        // Reached only when the commands ran out normally; the sender has gathered how each one
        // went.
        return sender.Status();
    } catch (const ConversionError& e) {
        // A --port of the command line that is no port is a usage error
        // like the others.
        if (o.port)
            return UsageError(kSendProgram, Shown(e.what()));
        // Without --port on the command line the bad value did not come from there, so the message
        // is given as a plain warning.
        Warn(Shown(e.what()));
        return exit_status::kUsage;
    } catch (const std::exception& e) {
        Warn(Shown(e.what()));
        return exit_status::kUsage;
    }
}

} // namespace rimbota::cli
