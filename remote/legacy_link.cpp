/*
 * Carries commands to a TV that takes a connection for each, and offers a link that refuses
 * everything with a reason. LegacyLink passes keys, texts and pairing requests to its
 * CommandSender and turns the outcome into a TvSent. The sender reports a refusal through
 * OnRefused, which fills m_refusal; Send and Pair clear it first and Reported reads it afterwards.
 * Pair also keeps the connection and reads the TV's answer until it is done or the wait runs out.
 */
#include "remote/legacy_link.h"

#include "base/text.h"
#include "remote/command_sender.h"

#include <utility>

namespace rimbota {

// None and Unknown have no event to match them, so callers must expect an empty result.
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

TvSent LinkResult(TvSent::Outcome outcome, std::string why) {
    TvSent s;
    s.outcome = outcome;
    s.why = std::move(why);
    return s;
}

namespace {

using Outcome = TvSent::Outcome;

TvSent Result(Outcome outcome, std::string why = {}) {
    return LinkResult(outcome, std::move(why));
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
        // The lambda holds this, so the link must not move while the sender lives;
        // CreateLegacyLink builds it on the heap and hands out only the pointer.
        m_sender.OnRefused = [this](const std::string& why) { m_refusal = why; };
    }

    const std::string& Where() const override {
        // Worked out anew at each call, as the settings may have changed. The returned reference
        // is to m_where, so the next call overwrites it. Host and port are overridden
        // independently of each other.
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
        // The answer can be read only if the sender keeps the connection, whatever this link was
        // set to do. The former setting is back in place before the result is looked at.
        const bool keep = std::exchange(m_sender.KeepAnswers, true);
        const bool ok = m_sender.SendPairingRequest();
        m_sender.KeepAnswers = keep;
        if (!ok)
            return Reported(false);
        std::unique_ptr<AnswerReader> reader = m_sender.TakeAnswer();
        using Clock = std::chrono::steady_clock;
        // The wait starts once the request is out, so time spent connecting does not count.
        const Clock::time_point deadline = Clock::now() + wait;
        bool told = false;
        while (reader && !reader->Done()) {
            // Rounded down to whole milliseconds: with less than one left, the loop ends instead
            // of reading with a wait of zero.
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
        // No reader gives None, so Unknown implies a reader; the use of its bytes further down
        // relies on that.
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
        // The first cause that fits is told, so the order matters: a time-out the TV itself
        // declared comes before the state of the connection, and our own wait running out is what
        // remains.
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
    // The refusal is looked at before ok, so a command the sender would not send counts as
    // Unsendable and not as a failed connection.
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

} // namespace

std::unique_ptr<TvLink> CreateLegacyLink(const TvLinkParts& parts) {
    if (!parts.tcp)
        throw std::logic_error("a link to a TV up to 2015 needs its TCP client");
    return std::make_unique<LegacyLink>(parts);
}

std::unique_ptr<TvLink> CreateUnusableLink(std::string where, std::string why) {
    return std::make_unique<UnusableLink>(std::move(where), std::move(why));
}

} // namespace rimbota
