/*
 * Carries out one run against a WebSocket TV. SendToWsTv checks the port, sets up the credential
 * store and the link, and picks one job from the options: pairing, listing apps, launching, or
 * sending the commands in turn. WsSender does that job through the link and keeps what the TV last
 * answered, which shapes the lines printed and the exit status. Unless the command loop stops the
 * run early, the link is finished last, because that step can still turn a success into a failure.
 */
#include "cli/ws_sender.h"

#include "base/numbers.h"
#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/send_program.h"
#include "cli/sender.h"
#include "remote/tv_credentials.h"
#include "remote/tv_link.h"
#include "remote/ws_loader.h"
#include "remote/ws_messages.h"
#include "remote/ws_session.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace rimbota::cli {
namespace {

using std::chrono::milliseconds;
using Outcome = TvSent::Outcome;

constexpr milliseconds kDecisionWait{30000}; // a TV asks its user for about 30 s

// What the TV last said of this PC, as the lines tell it.
enum class Answer { None, Allowed, Denied, TimedOut, Failed };

// Keeps references to the options, identity and link, so all three must outlive it. The link's
// event handler captures this, so the object must stay where it was built, and no event may be
// raised once it is gone.
class WsSender {
public:
    WsSender(const SendOptions& o, const TIdentity& identity, TvProtocol protocol, TvLink& link)
        : m_o(o), m_identity(identity), m_protocol(protocol), m_link(link) {
        // Only these two events need a line while a call is under way; a decision such as Denied
        // comes back in the TvSent of the call and is handled by Took().
        m_link.OnEvent = [this](TvLinkEvent event, const std::string& words) {
            if (event == TvLinkEvent::Asking)
                Waiting();
            else if (event == TvLinkEvent::NotKept)
                Warn(Shown(words));
        };
    }

    // Sends one command and reports it. Once the TV refused this PC (or
    // its certificate changed), nothing more is sent, and every command
    // left gets its error line.
    void Send(const Command& c) {
        // A held key goes down here, and up after the hold (below).
        TvCommand command{c.isText, c.value, m_o.hold && !c.isText ? "Press" : "Click"};
        // --hold changes keys only. With a hold of 2 s a key goes out as Press, then Release 2 s
        // later; without one, and for text in either case, a single Click is sent.
        TvSent sent = m_link.Send(command);
        Took(sent);
        // After a failed Press there is no wait and no Release, and sent keeps that failure for
        // the report below.
        if (sent.ok() && m_o.hold && !c.isText) {
            // Held while the channel is read (the TV's pings answered), then
            // let go on the same channel: a key the TV saw go down comes up.
            std::this_thread::sleep_for(*m_o.hold);
            command.action = "Release";
            // This result replaces that of the Press, so a held key counts as delivered only when
            // its Release went through too.
            sent = m_link.Send(command);
            Took(sent);
        }
        const bool ok = sent.ok();
        std::string reason = Reason(sent);
        // Here the TV had already allowed this PC and the command failed afterwards, so the line
        // names the TV in front of the cause.
        if (sent.outcome == Outcome::Failed && sent.allowed)
            reason = m_link.Where() + ": " + sent.why; // opened again at the next command
        // One failure keeps this false for the rest of the run, whatever succeeds later.
        m_allDelivered = m_allDelivered && ok;
        // m_told is still the value from earlier commands here and is set only below. The first
        // refusal is therefore warned of and its repeats are not, while failures of another kind
        // get a warning each time.
        if (!reason.empty() && !(m_told && IsRefusal(sent)))
            Warn(Shown(reason));
        if (IsRefusal(sent))
            m_told = true;
        Report(c, ok, reason);
    }

    // m_pairing has to be set before the link is called: it sends the waiting line to the output
    // instead of the warnings, and keeps Took() from printing "Error Connect" beside the pairing
    // result.
    int Pair(milliseconds timeout) {
        m_pairing = true;
        const TvSent sent = m_link.Pair(timeout);
        Took(sent);
        const std::string reason = Reason(sent);
        // Tells "no answer could be had" from an answer that was not yes. A denial or a time-out
        // on the TV is not a failure in this sense, but a changed certificate is, although it
        // arrives as a refusal.
        const bool failed =
            sent.outcome == Outcome::NotConnected || sent.outcome == Outcome::Failed ||
            sent.outcome == Outcome::Unsendable ||
            (sent.outcome == Outcome::Refused && sent.decision == TvLinkEvent::CertificateChanged);
        const char* word = m_last == Answer::Allowed  ? "allowed"
                           : m_last == Answer::Denied ? "denied"
                                                      : "no decision";
        if (!reason.empty())
            Warn(Shown(reason));
        if (!m_o.quiet) {
            if (m_o.json) {
                json::ObjectWriter w;
                w.Text("pair", failed ? "error" : word)
                    .Bool("ok", m_last == Answer::Allowed)
                    .Text("protocol", TvProtocolName(m_protocol));
                if (!reason.empty())
                    w.Text("error", reason);
                PrintLine(w.Done());
            } else {
                PrintLine(failed ? "Error PAIR" : word);
            }
        }
        // A time-out on the TV and a wait without a decision both end as kNoDecision; a connection
        // that was never made ends as kNotDelivered.
        return m_last == Answer::Allowed  ? exit_status::kOk
               : m_last == Answer::Denied ? exit_status::kDenied
               : failed                   ? exit_status::kNotDelivered
                                          : exit_status::kNoDecision;
    }

    // --apps: one line (or JSON object) per app.
    int ListApps() {
        std::string why;
        const std::optional<std::vector<TvApp>> apps = m_link.Apps(why);
        // Only a missing list is an error. A TV that lists no apps leaves out empty, and the run
        // ends with kOk.
        if (!apps) {
            Warn(Shown(why));
            return exit_status::kNotDelivered;
        }
        if (m_o.quiet)
            return exit_status::kOk;
        std::string out;
        for (const TvApp& app : *apps) {
            if (m_o.json)
                out += json::ObjectWriter()
                           .Text("id", app.id)
                           .Text("name", app.name)
                           .Number("type", app.type)
                           .Done();
            else
                out += Shown(app.id) + '\t' + Shown(app.name);
            // Every entry brings its own line end, which is why the whole goes through Print and
            // not PrintLine.
            out += '\n';
        }
        Print(out);
        return exit_status::kOk;
    }

    // --app and --url: the app found by name (any letter case) or id, launched.
    int LaunchApp(const std::string& wanted, const std::string& metaTag) {
        // Used as it stands for --url only, where metaTag holds the address and the TV's list is
        // not asked for. For --app the entry found in the list replaces it, and with it the type.
        TvApp app{wanted, wanted, 4};
        if (metaTag.empty()) {
            std::string why;
            const std::optional<std::vector<TvApp>> apps = m_link.Apps(why);
            if (!apps) {
                Warn(Shown(why));
                return exit_status::kNotDelivered;
            }
            // An id has to match exactly, a name in any ASCII letter case. The first match in the
            // TV's order wins, so of two apps with one name the later is reached by its id.
            const auto found = std::find_if(apps->begin(), apps->end(), [&](const TvApp& a) {
                return a.id == wanted || SameAsciiName(a.name, wanted);
            });
            if (found == apps->end()) {
                Warn("no app called '" + Shown(wanted) + "' on the TV (--apps lists them)");
                return exit_status::kNotDelivered;
            }
            // Copied, because the list ends with this block and the launch comes after it.
            app = *found;
        }
        const TvSent sent = m_link.Launch(app, metaTag);
        Took(sent);
        const std::string reason = Reason(sent);
        if (!reason.empty())
            Warn(Shown(reason));
        // For an app this is the name as the TV spells it: "my app" on the command line is
        // reported as "My App" if the list says so.
        const std::string label = metaTag.empty() ? app.name : metaTag;
        if (!m_o.quiet) {
            if (m_o.json) {
                json::ObjectWriter w;
                w.Text(metaTag.empty() ? "app" : "url", metaTag.empty() ? app.id : metaTag)
                    .Bool("ok", sent.ok())
                    .Text("protocol", TvProtocolName(m_protocol));
                if (!reason.empty())
                    w.Text("error", reason);
                PrintLine(w.Done());
            } else {
                PrintLine((sent.ok() ? "Ok " : "Error ") + Shown(label));
            }
        }
        return sent.ok() ? exit_status::kOk : Status();
    }

    // Denied is tested first, so a run whose commands failed because the user said no ends as
    // kDenied and not as kNotDelivered.
    int Status() const {
        return m_last == Answer::Denied ? exit_status::kDenied
               : m_allDelivered         ? exit_status::kOk
                                        : exit_status::kNotDelivered;
    }

private:
    // A wait that ended undecided counts as well, so its reason is not repeated for every command
    // left.
    static bool IsRefusal(const TvSent& s) {
        return s.outcome == Outcome::Refused || s.outcome == Outcome::Undecided;
    }

    // What the TV's word was, and the line a connection not made gets.
    void Took(const TvSent& s) {
        // allowed comes first, so a command that failed after the TV had accepted this PC still
        // leaves Allowed. Once a refusal was told, a later result of another kind does not replace
        // it: Denied followed by NotConnected stays Denied, and Status() can still tell.
        if (s.allowed)
            m_last = Answer::Allowed;
        else if (s.outcome == Outcome::Refused)
            m_last = s.decision == TvLinkEvent::Denied     ? Answer::Denied
                     : s.decision == TvLinkEvent::TimedOut ? Answer::TimedOut
                                                           : Answer::Failed;
        else if (s.outcome == Outcome::Undecided)
            m_last = Answer::None;
        else if (!m_told)
            m_last = Answer::Failed;
        // As the port-55000 sender says of a connection it could not make.
        if (s.outcome == Outcome::NotConnected && !m_o.quiet && !m_o.json && !m_pairing)
            PrintLine("Error Connect");
    }

    // Adds what the user can do about it for a changed certificate and a denial; other reasons
    // pass unchanged. Callers take an empty string as nothing to tell.
    std::string Reason(const TvSent& s) const {
        if (s.outcome != Outcome::Refused)
            return s.why;
        if (s.decision == TvLinkEvent::CertificateChanged)
            return s.why + "; " +
                   CertificateChangedAdvice("'rimbota-send --forget " + m_link.Where() + "'");
        if (s.decision == TvLinkEvent::Denied)
            return s.why + ": allow it in the TV's settings";
        return s.why;
    }

    // While pairing, this line is part of the result, so it goes to the output, follows --json and
    // is dropped by --quiet. In any other run it is a warning, given without looking at either
    // option.
    void Waiting() {
        const std::string line =
            "waiting: allow \"" + Shown(m_identity.DisplayName) + "\" on the TV";
        if (!m_pairing) {
            Warn(line);
            return;
        }
        if (m_o.quiet)
            return;
        if (m_o.json)
            PrintLine(json::ObjectWriter()
                          .Text("pair", "waiting")
                          .Text("name", m_identity.DisplayName)
                          .Text("protocol", TvProtocolName(m_protocol))
                          .Done());
        else
            PrintLine(line);
    }

    void Report(const Command& c, bool ok, const std::string& reason) const {
        if (m_o.quiet)
            return;
        // None and Failed both read as "no answer". The word is shown only when answerWait is set.
        const char* answer = m_last == Answer::Allowed    ? "allowed"
                             : m_last == Answer::Denied   ? "denied"
                             : m_last == Answer::TimedOut ? "timed out"
                                                          : "no answer";
        if (m_o.json) {
            json::ObjectWriter w;
            w.Text(c.isText ? "text" : "key", c.value)
                .Bool("ok", ok)
                .Text("protocol", TvProtocolName(m_protocol));
            if (!reason.empty())
                w.Text("error", reason);
            if (m_o.answerWait)
                w.Text("answer", answer);
            PrintLine(w.Done());
            return;
        }
        // The plain line says TEXT in place of the text that was sent; the JSON object above
        // carries the text itself.
        const std::string label = c.isText ? "TEXT" : Shown(c.value);
        PrintLine((ok ? "Ok " : "Error ") + label +
                  (m_o.answerWait ? Concat({" (", answer, ")"}) : std::string()));
    }

    const SendOptions& m_o;
    const TIdentity& m_identity;
    TvProtocol m_protocol;
    TvLink& m_link;
    bool m_pairing = false;
    bool m_told = false; // the TV's refusal was told: the commands after it only fail
    // Starts as Failed, so a run in which the TV never answered cannot read as allowed.
    Answer m_last = Answer::Failed;
    bool m_allDelivered = true;
};

} // namespace

int SendToWsTv(const SendOptions& o, const Settings& settings, const TIdentity& identity,
               TvProtocol protocol, const std::shared_ptr<FileSystem>& files,
               WsConnection& connection) {
    const std::string section = o.tv ? NamedTvSection(*o.tv) : std::string(kTvSection);
    const std::string portText =
        o.port ? *o.port : settings.ReadSetting(section, kTvPortKey, DefaultTvPort(protocol));
    // Checked before anything is opened. The number itself is dropped: the link gets the text as
    // its port override, even when it came from the settings or the default.
    if (!ParseDecimal(portText, 1, 65535))
        return UsageError(kSendProgram,
                          Concat({"'", Shown(portText), "' is not a port number (1 to 65535)"}));
    // The store and the sockets are declared outside the try block, so they outlive the link
    // inside it, which is given plain pointers to them.
    CredentialStore store(settings.Path(), files);
    store.OnDistrust = [](const std::string& why) { Warn(Shown(why)); };
    TvLinkParts parts;
    parts.settings = &settings;
    parts.identity = &identity;
    parts.section = section;
    parts.hostRequired = true;
    parts.hostOverride = o.host;
    parts.portOverride = portText;
    parts.ws = &connection;
    parts.store = &store;
    const std::unique_ptr<SocketApi> sockets = CreateSystemSocketApi();
    parts.sockets = sockets.get();
    parts.decisionWait = o.timeout.value_or(kDecisionWait);
    // WsSender::Send() calls the link for every command, even after a refusal; holding them back
    // is left to the link.
    parts.stopAfterRefusal = true;
    try {
        const std::unique_ptr<TvLink> link = CreateTvLink(protocol, parts);
        WsSender sender(o, identity, protocol, *link);
        int status = exit_status::kOk;
        // One branch runs, in this order: with pair set beside keys, only the pairing is done.
        if (o.pair)
            status = sender.Pair(o.timeout.value_or(kDecisionWait));
        else if (o.apps)
            status = sender.ListApps();
        else if (o.app)
            status = sender.LaunchApp(*o.app, {});
        else if (o.url)
            status = sender.LaunchApp(std::string(kTvBrowserAppId), *o.url);
        else if (std::optional<int> stopped =
                     ForEachCommand(o, [&](const Command& c) { sender.Send(c); }))
            return *stopped;
        else
            status = sender.Status();
        // What was sent counts as delivered once the TV has taken it: the
        // channel is closed after it did, or it is said that it did not.
        if (const std::optional<std::string> lost = link->Finish()) {
            Warn(Shown(*lost));
            // Only a success is lowered. An earlier status such as kDenied says more about the
            // cause and is kept.
            if (status == exit_status::kOk)
                status = exit_status::kNotDelivered;
        }
        return status;
    } catch (const std::exception& e) {
        Warn(Shown(e.what()));
        return exit_status::kUsage;
    }
}

int SendToWsTvByModule(const SendOptions& o, const Settings& settings, const TIdentity& identity,
                       TvProtocol protocol, const std::shared_ptr<FileSystem>& files) {
    // Owned here, so the connection lasts until SendToWsTv has returned and its link is gone.
    const std::unique_ptr<WsConnection> connection = LoadWsConnection();
    return SendToWsTv(o, settings, identity, protocol, files, *connection);
}

} // namespace rimbota::cli
