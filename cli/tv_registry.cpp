/*
 * Works out which TVs the settings text holds, which one a run can send to, and what to store or
 * drop for one. NamedTvs turns sections into TVs for both ListTvs and ForgetTv, while
 * CheckTvChosen looks up just the section it needs. SaveTv writes through Settings, and ForgetTv
 * goes on to the credential store. The functions share no state: each one that needs the settings
 * text reads it anew and answers with an exit status or, from CheckTvChosen, nothing when the run
 * may go on.
 */
#include "cli/tv_registry.h"

#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/sender.h"
#include "remote/tv_credentials.h"
#include "settings/ini_text.h"
#include "settings/settings_schema.h"

#include <algorithm>
#include <exception>

namespace rimbota::cli {
namespace {

// The blank belongs to the prefix, so what follows it in a section name is exactly the TV's name.
std::string NamedPrefix() {
    return std::string(kTvSection) + " ";
}

// The settings text, or why there is none to read.
struct SettingsText {
    ReadResult result = ReadResult::Missing;
    std::string text;
    std::string why;
};

SettingsText ReadSettingsText(FileSystem& files, const std::string& path) {
    SettingsText s;
    s.result = files.ReadWholeFile(path, s.text, s.why);
    return s;
}

// Cuts a value to kMaxSettingValue bytes, so a huge entry in the file does not travel on into the
// list.
std::string Capped(std::string value) {
    if (value.size() > kMaxSettingValue)
        value.resize(kMaxSettingValue);
    return value;
}

int NoTvChosen(const std::string& why) {
    PrintError(
        std::string(kSendProgram) + ": no TV to send to: " + why +
        "\n"
        "Choose one:\n"
        "  --host ADDRESS                              for this run\n"
        "  rimbota-send --save-tv NAME --host ADDRESS  a TV of its own name, then --tv NAME\n"
        "  rimbota                                     the remote asks for the address at "
        "its first start\n");
    return exit_status::kUsage;
}

} // namespace

std::vector<NamedTv> NamedTvs(std::string_view settingsText, bool withDefault) {
    const std::string prefix = NamedPrefix();
    std::vector<NamedTv> tvs;
    // From [Samsung_TV] on: the default TV, and every named one after it.
    for (IniSectionValues& s :
         ReadIniSections(settingsText, kTvSection, {kTvHostKey, kTvPortKey, kTvProtocolKey})) {
        // The name must be longer than the prefix: a section with the prefix and nothing after it
        // names no TV.
        const bool named =
            s.name.size() > prefix.size() && SameIniName(s.name.substr(0, prefix.size()), prefix);
        // The default section counts only when asked for and when it has a host. The values stand
        // in the order of the keys asked for: host, port, protocol.
        const bool own = SameIniName(s.name, kTvSection);
        if (!named && !(own && withDefault && s.values[0]))
            continue;
        NamedTv tv;
        if (named)
            tv.name = s.name.substr(prefix.size());
        if (s.values[0])
            tv.host = Capped(std::move(*s.values[0]));
        // The protocol is settled before the port, because a missing port is taken from it. A
        // blank Protocol counts as missing. One that ParseTvProtocol does not know is still listed
        // as written, but gets the legacy port.
        tv.protocol = Capped(s.values[2] && !TrimBlanks(*s.values[2]).empty()
                                 ? std::string(TrimBlanks(*s.values[2]))
                                 : std::string(TvProtocolName(TvProtocol::Legacy)));
        const std::optional<TvProtocol> protocol = ParseTvProtocol(tv.protocol);
        tv.port =
            Capped(s.values[1] ? std::move(*s.values[1])
                               : std::string(DefaultTvPort(protocol.value_or(TvProtocol::Legacy))));
        // The default TV goes to the front wherever its section stands; the others keep the file's
        // order.
        if (own)
            tvs.insert(tvs.begin(), std::move(tv));
        else
            tvs.push_back(std::move(tv));
    }
    return tvs;
}

int ListTvs(const SendOptions& o, FileSystem& files, const std::string& settingsPath) {
    const SettingsText s = ReadSettingsText(files, settingsPath);
    // Only a failed read stops here. A missing file goes on to the loop and ends with kOk.
    if (s.result == ReadResult::Failed) {
        Warn("cannot read " + settingsPath + ": " + s.why);
        return exit_status::kUsage;
    }
    // The lines are gathered first and printed in one go.
    std::string out;
    for (const NamedTv& tv : NamedTvs(s.text, true)) {
        const std::string host = tv.host.value_or("");
        // The [Samsung_TV] one by its section: no TV name can hold a ']'.
        const std::string name = tv.name.empty() ? "[" + std::string(kTvSection) + "]" : tv.name;
        if (o.json) {
            json::ObjectWriter w;
            // In JSON the default TV has an empty name and is marked by "default"; the plain line
            // shows its section in brackets instead.
            w.Text("name", tv.name)
                .Text("host", host)
                .Text("port", tv.port)
                .Text("protocol", tv.protocol);
            if (tv.name.empty())
                w.Bool("default", true);
            out += w.Done();
        } else {
            out += Shown(name) + '\t' + Shown(host) + '\t' + Shown(tv.port) + '\t' +
                   Shown(tv.protocol);
        }
        out += '\n';
    }
    Print(out);
    return exit_status::kOk;
}

int SaveTv(const SendOptions& o, const Settings& settings) {
    // Name and host are both checked before the first write, so a usage error leaves the settings
    // as they were.
    if (!IsValidTvName(*o.saveTv))
        return UsageError(kSendProgram, Concat({"'", Shown(*o.saveTv),
                                                "' cannot name a TV (no control characters, no "
                                                "']', no blank at either end)"}));
    if (!o.host)
        return UsageError(kSendProgram, "--save-tv needs --host");
    const std::string section = NamedTvSection(*o.saveTv);
    // The names are taken before the write: afterwards the section just saved would be found too,
    // and every save would look like a replacement.
    const std::vector<std::string> sections = settings.SectionNames();
    const auto old = std::find_if(sections.begin(), sections.end(),
                                  [&](const std::string& n) { return SameIniName(n, section); });
    try {
        WriteTvHost(settings, *o.host, section);
        if (o.port)
            WriteTvPort(settings, *o.port, section);
    } catch (const SettingsWriteError& e) {
        Warn(std::string(e.what()) + (e.Reason().empty() ? "" : ": " + e.Reason()));
        return exit_status::kUsage;
    } catch (const std::exception& e) {
        Warn(e.what());
        return exit_status::kUsage;
    }
    // Names match in any letter case: the one saved took the place of this one.
    if (old != sections.end())
        Warn("replaced the TV named '" + Shown(old->substr(NamedPrefix().size())) + "'");
    Warn("saved " + Shown(*o.host) + (o.port ? ":" + Shown(*o.port) : std::string()) + " as '" +
         Shown(*o.saveTv) + "' in " + settings.Path());
    return exit_status::kOk;
}

// Looks for a TV of that name first and tries the text as an address only when there is none. The
// keys to drop are gathered before the first one is dropped.
int ForgetTv(const SendOptions& o, const Settings& settings, std::shared_ptr<FileSystem> files) {
    const std::string& what = *o.forget;
    std::vector<std::string> tvs;
    const SettingsText s = ReadSettingsText(*files, settings.Path());
    bool named = false;
    // The default TV is not in this list, as NamedTvs leaves it out unless asked. A named one
    // without a host is passed over.
    for (const NamedTv& tv : NamedTvs(s.text))
        if (SameIniName(tv.name, what) && tv.host) {
            named = true;
            tvs.push_back(KeptTvKeyOf(settings, NamedTvSection(tv.name)));
        }
    // files is moved away here, so the settings text has to be read before this line.
    CredentialStore store(settings.Path(), std::move(files));
    if (!named) {
        // HOST:PORT, or a host: every port kept for it.
        const bool port = what.find(':') != std::string::npos;
        // The port is cut off a kept key at its last colon when only a host was given: "tv"
        // matches both "tv:8001" and "tv:8002", while "tv:8002" matches that one alone.
        for (const std::string& tv : store.Tvs())
            if (SameIniName(port ? tv : tv.substr(0, tv.rfind(':')), what))
                tvs.push_back(tv);
        if (tvs.empty()) {
            Warn("no TV named '" + Shown(what) + "' in " + settings.Path() +
                 ", and nothing is kept for it as an address (see --list-tvs)");
            return exit_status::kNotDelivered;
        }
    }
    bool forgot = false;
    try {
        // Forget stands left of the || so that it runs for each key; the other way round, the
        // first success would skip the rest.
        for (const std::string& tv : tvs)
            forgot = store.Forget(tv) || forgot;
    } catch (const SettingsWriteError& e) {
        Warn(std::string(e.what()) + (e.Reason().empty() ? "" : ": " + e.Reason()));
        return exit_status::kUsage;
    }
    Warn(forgot ? "forgot " + Shown(what) + ": its token and certificate are gone"
                : "nothing was kept for " + Shown(what));
    return exit_status::kOk;
}

std::optional<int> CheckTvChosen(const SendOptions& o, FileSystem& files,
                                 const std::string& settingsPath) {
    // --host, even an empty one, is a choice, which the sender's rules take.
    if (o.host && !o.tv)
        return std::nullopt;
    // --tv is checked against the file even when --host is given too.
    const SettingsText s = ReadSettingsText(files, settingsPath);
    if (s.result == ReadResult::Failed)
        return NoTvChosen("cannot read " + settingsPath + ": " + s.why);
    // With --tv a missing file goes on, and the name check below reports it as a TV not found.
    if (s.result == ReadResult::Missing && !o.tv)
        return NoTvChosen("there is no settings file " + settingsPath);
    std::string section(kTvSection);
    if (o.tv) {
        section = NamedTvSection(*o.tv);
        // No keys are asked for, since only the section's existence matters here. Its name is
        // compared in full, as in NamedTvs.
        const std::vector<IniSectionValues> named = ReadIniSections(s.text, section, {});
        if (std::none_of(named.begin(), named.end(),
                         [&](const IniSectionValues& n) { return SameIniName(n.name, section); }))
            return UsageError(kSendProgram, "no TV named '" + Shown(*o.tv) + "' in " +
                                                settingsPath + " (see --list-tvs)");
    }
    // An address from --host is enough, so a named section without one passes when both options
    // are given.
    if (!o.host && !FindIniValue(s.text, section, kTvHostKey))
        return NoTvChosen("no address (RemoteHost) in [" + Shown(section) + "] of " + settingsPath);
    return std::nullopt;
}

} // namespace rimbota::cli
