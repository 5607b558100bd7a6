#include "remote/tv_link.h"

#include "base/numbers.h"
#include "base/text.h"
#include "remote/command_sender.h"
#include "remote/ws_messages.h"
#include "remote/ws_session.h"

#include <stdexcept>
#include <utility>

namespace rimbota {

std::optional<TvLinkEvent> EventOf(TvDecision decision) {
    switch (decision) {
    case TvDecision::Waiting:
        return TvLinkEvent::Asking;
    case TvDecision::Allowed:
        return TvLinkEvent::Allowed;
    case TvDecision::Denied:
        return TvLinkEvent::Denied;
    case TvDecision::TimedOut:
        return TvLinkEvent::TimedOut;
    case TvDecision::None:
    case TvDecision::Unknown:
        break;
    }
    return std::nullopt;
}

namespace {

using Outcome = TvSent::Outcome;

TvSent Result(Outcome outcome, std::string why = {}) {
    TvSent s;
    s.outcome = outcome;
    s.why = std::move(why);
    return s;
}

// A TV up to 2015: each command on a connection of its own, to the address
// and port the settings hold at that moment.
class LegacyLink final : public TvLink {
public:
    explicit LegacyLink(const TvLinkParts& parts)
        : m_sender(*parts.settings, *parts.identity, *parts.tcp) {
        m_sender.Section = parts.section;
        m_sender.KeepAnswers = parts.keepAnswers;
        m_sender.HostRequired = parts.hostRequired;
        m_sender.HostOverride = parts.hostOverride;
        m_sender.PortOverride = parts.portOverride;
        m_sender.OnRefused = [this](const std::string& why) { m_refusal = why; };
    }

    const std::string& Where() const override {
        m_where = KeptTvKey(
            m_sender.HostOverride.value_or(TvHost(m_sender.SettingsFile(), m_sender.Section)),
            m_sender.PortOverride.value_or(TvPort(m_sender.SettingsFile(), m_sender.Section)));
        return m_where;
    }
    bool KeepsChannel() const override { return false; }
    bool HoldsKeys() const override { return false; }

    TvSent Send(const TvCommand& c) override {
        m_refusal.reset();
        const bool ok = c.isText ? m_sender.SendText(c.value) : m_sender.SendKey(c.value);
        return Reported(ok);
    }

    TvSent Pair(std::chrono::milliseconds wait) override {
        m_refusal.reset();
        const bool keep = std::exchange(m_sender.KeepAnswers, true);
        const bool ok = m_sender.SendPairingRequest();
        m_sender.KeepAnswers = keep;
        if (!ok)
            return Reported(false);
        std::unique_ptr<AnswerReader> reader = m_sender.TakeAnswer();
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        bool told = false;
        while (reader && !reader->Done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            reader->Read(left);
            // The question and its answer may come in one read (a slow start,
            // a quick user): the question is told all the same, first.
            if (!told && Asked(reader->Frames())) {
                told = true;
                Tell(TvLinkEvent::Asking);
            }
        }
        const TvDecision d = reader ? reader->Decision() : TvDecision::None;
        if (d == TvDecision::Allowed) {
            TvSent s = Result(Outcome::Sent);
            s.allowed = true;
            return s;
        }
        if (d == TvDecision::Denied) {
            TvSent s = Result(Outcome::Refused, "the TV refuses this PC");
            s.decision = TvLinkEvent::Denied;
            return s;
        }
        std::string why;
        if (d == TvDecision::TimedOut)
            why = "the TV's question was not answered";
        else if (!reader)
            why = "the connection was not kept for the TV's answer";
        else if (reader->Error() != 0)
            why = "the connection failed before the TV decided: " +
                  m_sender.Client().DescribeError(reader->Error());
        else if (reader->ClosedByPeer())
            why = "the TV closed the connection without deciding";
        else if (reader->Full())
            why = "the TV sent " + std::to_string(kMaxAnswerBytes) + " bytes without deciding";
        else
            why = "the TV decided nothing within " + DurationText(wait);
        if (d == TvDecision::Unknown)
            why += " (it said: " + AnswerHexPrefix(reader->Bytes()) + ")";
        return Result(Outcome::Undecided, why);
    }

    std::unique_ptr<AnswerReader> TakeAnswer() override { return m_sender.TakeAnswer(); }

private:
    TvSent Reported(bool ok) const {
        if (m_refusal)
            return Result(Outcome::Unsendable, *m_refusal);
        // Why a connection failed was told by the TCP client as it failed.
        return Result(ok ? Outcome::Sent : Outcome::NotConnected);
    }

    CommandSender m_sender;
    std::optional<std::string> m_refusal;
    mutable std::string m_where;
};

// A TV of 2016 and later: one channel, kept, opened again once where the TV
// dropped it.
class WsLink final : public TvLink {
public:
    WsLink(const TvLinkParts& parts, WsTarget target)
        : m_parts(parts), m_session(*parts.ws, *parts.store, std::move(target)) {
        m_session.OnKeepFailed = [this](const std::string& why) {
            Tell(TvLinkEvent::NotKept, why);
        };
    }

    const std::string& Where() const override { return m_session.Tv(); }
    bool KeepsChannel() const override { return true; }
    bool HoldsKeys() const override { return true; }
    bool IsOpen() const override { return m_session.IsOpen(); }

    TvSent Send(const TvCommand& c) override {
        return SendMessage(c.isText ? WsTextMessage(c.value) : WsKeyMessage(c.value, c.action));
    }

    TvSent Launch(const TvApp& app, std::string_view metaTag) override {
        return SendMessage(WsLaunchMessage(app, metaTag));
    }

    std::optional<std::vector<TvApp>> Apps(std::string& why) override {
        if (!m_session.IsOpen()) {
            const TvSent opened = Open(m_parts.decisionWait);
            if (!opened.ok()) {
                why = opened.why.empty() ? std::string("the TV did not allow this PC") : opened.why;
                return std::nullopt;
            }
        }
        std::optional<std::vector<TvApp>> apps;
        const auto answer = m_parts.ws->Ask(
            WsInstalledAppsRequest(),
            [&apps](std::string_view message) {
                return (apps = ParseInstalledApps(message)).has_value();
            },
            kAppsWait, why);
        if (!answer)
            return std::nullopt;
        return apps;
    }

private:
    // How long the TV's list of apps is waited for.
    static constexpr std::chrono::seconds kAppsWait{5};

    TvSent SendMessage(const std::string& message) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool kept = m_session.IsOpen();
            if (!kept) {
                TvSent opened = Open(m_parts.decisionWait);
                if (!opened.ok())
                    return opened;
            }
            const std::optional<std::string> failed = m_session.Send(message);
            if (!failed) {
                TvSent s = Result(Outcome::Sent);
                s.allowed = true;
                return s;
            }
            if (!kept) {
                TvSent s = Result(Outcome::Failed, *failed);
                s.allowed = true;
                return s;
            }
            // The TV closed the kept channel (its Close, say): a new channel,
            // once, for this command.
            Tell(TvLinkEvent::Closed, *failed);
        }
        return Result(Outcome::Failed, "the TV closed the channel again");
    }

public:
    bool SendNow(const TvCommand& c) override {
        std::optional<std::string> failed;
        const std::string message =
            c.isText ? WsTextMessage(c.value) : WsKeyMessage(c.value, c.action);
        return m_session.SendNow(message, failed);
    }

    TvSent Pair(std::chrono::milliseconds wait) override {
        if (m_session.IsOpen()) {
            TvSent s = Result(Outcome::Sent);
            s.allowed = true;
            return s;
        }
        return Open(wait);
    }

    void Close() override { m_session.Close(); }
    void Cancel() override { m_parts.ws->Cancel(); }

private:
    TvSent Open(std::chrono::milliseconds wait) {
        if (m_refused)
            return *m_refused;
        bool asked = false;
        const WsOpened opened = m_session.Open(m_parts.connectTimeout, wait, [&] {
            asked = true;
            Tell(TvLinkEvent::Asking);
        });
        TvSent s;
        s.why = opened.error;
        switch (opened.outcome) {
        case WsOpened::Outcome::Allowed:
            if (asked)
                Tell(TvLinkEvent::Allowed);
            s.outcome = Outcome::Sent;
            s.allowed = true;
            return s;
        case WsOpened::Outcome::Failed:
            s.outcome = opened.connected ? Outcome::Failed : Outcome::NotConnected;
            return s;
        case WsOpened::Outcome::NoDecision:
            s.outcome = Outcome::Undecided;
            break;
        case WsOpened::Outcome::Denied:
            s.outcome = Outcome::Refused;
            s.decision = TvLinkEvent::Denied;
            break;
        case WsOpened::Outcome::TimedOut:
            s.outcome = Outcome::Refused;
            s.decision = TvLinkEvent::TimedOut;
            break;
        case WsOpened::Outcome::CertificateChanged:
            s.outcome = Outcome::Refused;
            s.decision = TvLinkEvent::CertificateChanged;
            break;
        }
        Tell(s.outcome == Outcome::Undecided ? TvLinkEvent::TimedOut : s.decision, s.why);
        if (m_parts.stopAfterRefusal)
            m_refused = s;
        return s;
    }

    TvLinkParts m_parts;
    WsSession m_session;
    std::optional<TvSent> m_refused;
};

// Where the settings give no usable newer TV: every command says why.
class UnusableLink final : public TvLink {
public:
    UnusableLink(std::string where, std::string why)
        : m_where(std::move(where)), m_why(std::move(why)) {}
    const std::string& Where() const override { return m_where; }
    bool KeepsChannel() const override { return true; }
    bool HoldsKeys() const override { return true; }
    TvSent Send(const TvCommand&) override { return Result(Outcome::Unsendable, m_why); }
    TvSent Pair(std::chrono::milliseconds) override { return Result(Outcome::Unsendable, m_why); }

private:
    std::string m_where, m_why;
};

std::unique_ptr<TvLink> NewerTvLink(TvProtocol kind, const TvLinkParts& parts) {
    const Settings& settings = *parts.settings;
    std::optional<std::string> host = parts.hostOverride;
    if (!host)
        host = parts.hostRequired ? TvHostInFile(settings, parts.section)
                                  : std::optional(TvHost(settings, parts.section));
    const std::string portText =
        parts.portOverride ? *parts.portOverride
                           : settings.ReadSetting(parts.section, kTvPortKey, DefaultTvPort(kind));
    const std::string where = KeptTvKey(host.value_or(""), portText);
    if (!host || host->empty())
        return std::make_unique<UnusableLink>(where, "no TV address (RemoteHost) in [" +
                                                         parts.section + "] of " + settings.Path());
    const std::optional<long> port = ParseDecimal(portText, 1, 65535);
    if (!port)
        return std::make_unique<UnusableLink>(where, "'" + portText +
                                                         "' is not a port number (1 to 65535)");
    if (!parts.ws || !parts.store)
        throw std::logic_error("a link to a newer TV needs its connection and store");
    WsTarget target;
    target.host = *host;
    target.port = static_cast<std::uint16_t>(*port);
    target.tls = kind == TvProtocol::Wss;
    target.displayName = parts.identity->DisplayName;
    return std::make_unique<WsLink>(parts, std::move(target));
}

} // namespace

std::unique_ptr<TvLink> CreateTvLink(TvProtocol kind, const TvLinkParts& parts) {
    switch (kind) {
    case TvProtocol::Legacy:
        if (!parts.tcp)
            throw std::logic_error("a link to a TV up to 2015 needs its TCP client");
        return std::make_unique<LegacyLink>(parts);
    case TvProtocol::Ws:
    case TvProtocol::Wss:
        break;
    }
    return NewerTvLink(kind, parts);
}

} // namespace rimbota
