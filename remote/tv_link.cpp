/*
 * Picks the link for a TV's kind and implements the one for newer TVs. Host and port are checked
 * before such a link is made; where one will not do, the caller gets an unusable link that carries
 * the reason. WsLink opens its session on demand: Send and Launch go through SendMessage, which
 * calls Open when there is no channel. Open turns the session's outcome into a TvSent, tells the
 * events on the way and may remember a refusal for later calls.
 */
#include "base/numbers.h"
#include "base/text.h"
#include "remote/legacy_link.h"
#include "remote/ws_messages.h"
#include "remote/ws_session.h"

#include <stdexcept>
#include <utility>

namespace rimbota {
namespace {

using Outcome = TvSent::Outcome;

TvSent Result(Outcome outcome, std::string why = {}) {
    return LinkResult(outcome, std::move(why));
}

// A TV of 2016 and later: one channel, kept, opened again once where the TV
// dropped it.
class WsLink final : public TvLink {
public:
    WsLink(const TvLinkParts& parts, WsTarget target)
        : m_parts(parts), m_session(*parts.ws, *parts.store, std::move(target), parts.sockets) {
        // The handler captures this, so the link must not move; NewerTvLink therefore builds it in
        // place on the heap.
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
        // The predicate stores what it parses in apps, so the list can be returned without parsing
        // the answer a second time.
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

    bool SendNow(const TvCommand& c) override {
        std::optional<std::string> failed;
        const std::string message =
            c.isText ? WsTextMessage(c.value) : WsKeyMessage(c.value, c.action);
        return m_session.SendNow(message, failed);
    }

    TvSent Pair(std::chrono::milliseconds wait) override {
        // An open channel means the TV has already allowed this PC, so its user is not asked
        // again.
        if (m_session.IsOpen()) {
            TvSent s = Result(Outcome::Sent);
            s.allowed = true;
            return s;
        }
        return Open(wait);
    }

    void Close() override { m_session.Close(); }
    std::optional<std::string> Finish() override { return m_session.Finish(); }
    void Cancel() override { m_parts.ws->Cancel(); }

private:
    // How long the TV's list of apps is waited for.
    static constexpr std::chrono::seconds kAppsWait{5};

    TvSent SendMessage(const std::string& message) {
        // Two rounds at most. A send that fails on a channel opened earlier may only mean that the
        // TV dropped it in the meantime, so the command gets a second round, which opens a new
        // channel if none is open. A send that fails on a channel opened in the same round is
        // final.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Read before Open, so it tells whether the channel is older than this round.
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

    TvSent Open(std::chrono::milliseconds wait) {
        // A remembered refusal is returned as it was, without dialling and without telling its
        // event again.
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
        // Returns before the code that remembers refusals, so after a network failure the next
        // command dials again, even with stopAfterRefusal.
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
        // Undecided is told as TimedOut because s.decision still holds its default, Denied, in
        // that case.
        Tell(s.outcome == Outcome::Undecided ? TvLinkEvent::TimedOut : s.decision, s.why);
        // An undecided TV is remembered too, so a run does not sit through the decision wait for
        // each command.
        if (m_parts.stopAfterRefusal)
            m_refused = s;
        return s;
    }

    TvLinkParts m_parts;
    WsSession m_session;
    std::optional<TvSent> m_refused;
};

std::unique_ptr<TvLink> NewerTvLink(TvProtocol kind, const TvLinkParts& parts) {
    const Settings& settings = *parts.settings;
    // An override wins even when empty; an empty host then gives an unusable link instead of
    // falling back to the settings.
    std::optional<std::string> host = parts.hostOverride;
    if (!host)
        host = parts.hostRequired ? TvHostInFile(settings, parts.section)
                                  : std::optional(TvHost(settings, parts.section));
    const std::string portText =
        parts.portOverride ? *parts.portOverride
                           : settings.ReadSetting(parts.section, kTvPortKey, DefaultTvPort(kind));
    // Built before the checks so that an unusable link can still name its TV; with no host and
    // port 8002 it reads ":8002".
    const std::string where = KeptTvKey(host.value_or(""), portText);
    if (!host || host->empty())
        return CreateUnusableLink(where, "no TV address (RemoteHost) in [" + parts.section +
                                             "] of " + settings.Path());
    const std::optional<long> port = ParseDecimal(portText, 1, 65535);
    if (!port)
        return CreateUnusableLink(where, "'" + portText + "' is not a port number (1 to 65535)");
    // Checked after host and port, so a link that is unusable anyway needs neither pointer.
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
    // With no default case, a compiler can warn here when a new kind is added without a decision.
    switch (kind) {
    case TvProtocol::Legacy:
        return CreateLegacyLink(parts);
    case TvProtocol::Ws:
    case TvProtocol::Wss:
        break;
    }
    return NewerTvLink(kind, parts);
}

} // namespace rimbota
