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
#include "remote/ws_loader.h"
#include "remote/ws_messages.h"
#include "remote/ws_session.h"

#include <exception>
#include <thread>

namespace rimbota::cli {
namespace {

using std::chrono::milliseconds;
using Outcome = WsOpened::Outcome;

constexpr milliseconds kConnectTimeout{3000};
constexpr milliseconds kDecisionWait{30000}; // a TV asks its user for about 30 s

class WsSender {
public:
    WsSender(const SendOptions& o, const TIdentity& identity, TvProtocol protocol,
             CredentialStore& store, WsConnection& connection, WsTarget target)
        : m_o(o), m_identity(identity), m_protocol(protocol),
          m_session(connection, store, std::move(target)), m_tv(m_session.Tv()) {
        m_session.OnKeepFailed = [](const std::string& why) { Warn(Shown(why)); };
    }

    // Sends one command and reports it. Once the TV refused this PC (or
    // its certificate changed), nothing more is sent, and every command
    // left gets its error line.
    void Send(const Command& c) {
        // A held key goes down here, and up after the hold (below).
        const std::string message = c.isText   ? WsTextMessage(c.value)
                                    : m_o.hold ? WsKeyMessage(c.value, "Press")
                                               : WsKeyMessage(c.value);
        const milliseconds decisionWait = m_o.timeout.value_or(kDecisionWait);
        const bool kept = m_session.IsOpen();
        std::string reason;
        bool ok = Open(decisionWait, false, reason);
        std::optional<std::string> failed;
        if (ok)
            failed = m_session.Send(message);
        // The TV closed the kept channel (its Close, say): a new channel,
        // once, for this command. A command is Ok only where it was written
        // on a channel the TV had not closed.
        if (ok && failed && kept) {
            ok = Open(decisionWait, false, reason);
            if (ok)
                failed = m_session.Send(message);
        }
        if (ok && !failed && m_o.hold && !c.isText) {
            // Held while the channel is read (the TV's pings answered), then
            // let go on the same channel: a key the TV saw go down comes up.
            std::this_thread::sleep_for(*m_o.hold);
            failed = m_session.Send(WsKeyMessage(c.value, "Release"));
        }
        if (ok && failed) {
            ok = false; // opened again at the next command
            reason = m_tv + ": " + *failed;
        }
        m_allDelivered = m_allDelivered && ok;
        if (!reason.empty() && !m_refused)
            Warn(Shown(reason));
        Report(c, ok, reason);
    }

    int Pair(milliseconds timeout) {
        std::string reason;
        Open(timeout, true, reason);
        const char* word = m_last == Outcome::Allowed  ? "allowed"
                           : m_last == Outcome::Denied ? "denied"
                                                       : "no decision";
        const bool failed = m_last == Outcome::Failed || m_last == Outcome::CertificateChanged;
        if (!reason.empty() && !m_refused) // a refusal was told as it came
            Warn(Shown(reason));
        if (!m_o.quiet) {
            if (m_o.json) {
                json::ObjectWriter w;
                w.Text("pair", failed ? "error" : word)
                    .Bool("ok", m_last == Outcome::Allowed)
                    .Text("protocol", TvProtocolName(m_protocol));
                if (!reason.empty())
                    w.Text("error", reason);
                PrintLine(w.Done());
            } else {
                PrintLine(failed ? "Error PAIR" : word);
            }
        }
        return m_last == Outcome::Allowed  ? exit_status::kOk
               : m_last == Outcome::Denied ? exit_status::kDenied
               : failed                    ? exit_status::kNotDelivered
                                           : exit_status::kNoDecision;
    }

    int Status() const {
        return m_last == Outcome::Denied ? exit_status::kDenied
               : m_allDelivered          ? exit_status::kOk
                                         : exit_status::kNotDelivered;
    }

private:
    // Opens the channel when it is not open; false, with the reason, when
    // it is not usable.
    bool Open(milliseconds decisionWait, bool pairing, std::string& reason) {
        if (m_session.IsOpen())
            return true;
        if (m_refused) {
            reason = m_refusal;
            return false;
        }
        const WsOpened opened =
            m_session.Open(kConnectTimeout, decisionWait, [&] { Waiting(pairing); });
        m_last = opened.outcome;
        switch (opened.outcome) {
        case Outcome::Allowed:
            return true;
        case Outcome::Failed:
            // As the port-55000 sender says of a connection it could not make.
            if (!opened.connected && !m_o.quiet && !m_o.json && !pairing)
                PrintLine("Error Connect");
            reason = opened.error;
            return false;
        case Outcome::CertificateChanged:
            reason = opened.error + "; " +
                     CertificateChangedAdvice("'rimbota-send --forget " + m_tv + "'");
            break;
        case Outcome::Denied:
            reason = opened.error + ": allow it in the TV's settings";
            break;
        case Outcome::TimedOut:
        case Outcome::NoDecision:
            reason = opened.error;
            break;
        }
        // Nothing more is sent to this TV in this run.
        m_refused = true;
        m_refusal = reason;
        Warn(Shown(reason));
        return false;
    }

    void Waiting(bool pairing) {
        const std::string line =
            "waiting: allow \"" + Shown(m_identity.DisplayName) + "\" on the TV";
        if (!pairing) {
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
        const char* answer = m_last == Outcome::Allowed    ? "allowed"
                             : m_last == Outcome::Denied   ? "denied"
                             : m_last == Outcome::TimedOut ? "timed out"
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
        const std::string label = c.isText ? "TEXT" : Shown(c.value);
        PrintLine((ok ? "Ok " : "Error ") + label +
                  (m_o.answerWait ? Concat({" (", answer, ")"}) : std::string()));
    }

    const SendOptions& m_o;
    const TIdentity& m_identity;
    TvProtocol m_protocol;
    WsSession m_session;
    std::string m_tv; // HOST:PORT, as the store knows it
    bool m_refused = false;
    std::string m_refusal;
    Outcome m_last = Outcome::Failed;
    bool m_allDelivered = true;
};

} // namespace

int SendToWsTv(const SendOptions& o, const Settings& settings, const TIdentity& identity,
               TvProtocol protocol, const std::shared_ptr<FileSystem>& files,
               WsConnection& connection) {
    const std::string section = o.tv ? NamedTvSection(*o.tv) : std::string(kTvSection);
    WsTarget target;
    target.host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    const std::string portText =
        o.port ? *o.port : settings.ReadSetting(section, kTvPortKey, DefaultTvPort(protocol));
    const std::optional<long> port = ParseDecimal(portText, 1, 65535);
    if (!port)
        return UsageError(kSendProgram,
                          Concat({"'", Shown(portText), "' is not a port number (1 to 65535)"}));
    target.port = static_cast<std::uint16_t>(*port);
    target.tls = protocol == TvProtocol::Wss;
    target.displayName = identity.DisplayName;
    CredentialStore store(settings.Path(), files);
    store.OnDistrust = [](const std::string& why) { Warn(Shown(why)); };
    WsSender sender(o, identity, protocol, store, connection, std::move(target));
    try {
        if (o.pair)
            return sender.Pair(o.timeout.value_or(kDecisionWait));
        if (std::optional<int> status =
                ForEachCommand(o, [&](const Command& c) { sender.Send(c); }))
            return *status;
    } catch (const std::exception& e) {
        Warn(Shown(e.what()));
        return exit_status::kUsage;
    }
    return sender.Status();
}

int SendToWsTvByModule(const SendOptions& o, const Settings& settings, const TIdentity& identity,
                       TvProtocol protocol, const std::shared_ptr<FileSystem>& files) {
    const std::unique_ptr<WsConnection> connection = LoadWsConnection();
    return SendToWsTv(o, settings, identity, protocol, files, *connection);
}

} // namespace rimbota::cli
