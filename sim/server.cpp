#include "sim/server.h"

#include "cli/json_line.h"
#include "cli/output.h"
#include "identity/hex.h"
#include "remote/message_decoder.h"
#include "remote/tv_answer.h"
#include "sim/approvals.h"
#include "sim/lines.h"

#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace rimbota::cli {
namespace {

constexpr std::size_t kMaxMessage = 1 << 20; // more is no message of ours
constexpr std::size_t kMaxRequest = 8192;    // the head of a description request
// A whole message, from its connect.
constexpr std::chrono::seconds kMessageDeadline{5};
constexpr std::size_t kMaxConnections = 256; // the rest wait in the listen backlog
constexpr std::size_t kMaxHeldPerRemote = 4; // asking connections kept per remote

struct Connection {
    bool http = false; // a request for the device description
    Handle fd = kNone;
    std::string peer;
    std::string data;
    Clock::time_point deadline; // for the whole message; for an asking one, its question
    bool asking = false;        // the message is in; the TV is asking about its remote
    std::string remote;         // the remote id it asks about
    bool letGo = false;         // one too many asking: closed at the end of this wake-up
};

class Server {
public:
    Server(SimNetwork& net, Handle listener, const TvSimOptions& o, SsdpResponder* ssdp)
        : m_net(net), m_listener(listener), m_options(o), m_approvals(o), m_ssdp(ssdp) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until the stop event, or until the count of connections was reported.
    void Run() {
        std::vector<rimbota::sim::Watch> watches;
        while (!Done()) {
            watches.clear();
            const bool room = m_connections.size() < kMaxConnections;
            watches.push_back({m_listener, room && AcceptsMore()});
            watches.push_back({m_ssdp ? m_ssdp->udp : kNone, true});
            watches.push_back({m_ssdp ? m_ssdp->http : kNone, room});
            for (const Connection& c : m_connections)
                watches.push_back({c.fd, !c.asking});
            const rimbota::sim::Woken woken = m_net.Wait(watches, Timeout());
            if (woken.stop)
                return;
            if (watches[1].ready)
                m_ssdp->AnswerSearches();
            if (watches[2].ready)
                AcceptDescriptionRequests();
            auto it = m_connections.begin();
            for (std::size_t i = kFirstConnection; i < watches.size(); ++i) {
                auto next = std::next(it);
                if (watches[i].ready && !it->letGo)
                    it->asking ? Close(it) : ReadFrom(it, watches[i].ended);
                it = next;
            }
            // After the walk above: a new connection may end an older one.
            if (watches[0].ready)
                AcceptWaiting();
            if (m_ssdp)
                m_ssdp->SendDue();
            Allow(m_approvals.TakeAllowed(Clock::now(), woken.allow));
            ExpireOverdue();
        }
    }

    ~Server() {
        for (Connection& c : m_connections)
            m_net.Close(c.fd);
    }

private:
    static constexpr std::size_t kFirstConnection = 3; // after the listener, SSDP and HTTP
    static constexpr int kAcceptBurst = 64;            // then the others get their turn

    void AcceptDescriptionRequests() {
        while (m_connections.size() < kMaxConnections) {
            Endpoint peer;
            const Handle fd = m_net.Accept(m_ssdp->http, peer);
            if (fd == kNone)
                return;
            Connection c;
            c.http = true;
            c.fd = fd;
            c.deadline = Clock::now() + kMessageDeadline;
            m_connections.push_back(std::move(c));
        }
    }

    bool AcceptsMore() const { return m_options.count < 0 || m_accepted < m_options.count; }
    bool Done() const { return m_options.count >= 0 && m_reported >= m_options.count; }

    // Until the nearest deadline or automatic Allow; for ever with neither.
    std::optional<std::chrono::nanoseconds> Timeout() const {
        std::optional<Clock::time_point> nearest = m_approvals.NextAllow();
        if (const auto due = m_ssdp ? m_ssdp->NextDue() : std::nullopt)
            if (!nearest || *due < *nearest)
                nearest = *due;
        for (const Connection& c : m_connections)
            if (!nearest || c.deadline < *nearest)
                nearest = c.deadline;
        if (!nearest)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(Clock::duration::zero(), *nearest - Clock::now()));
    }

    // The connections waiting, up to kAcceptBurst of them per wake-up, each
    // read at once: a peer that sent its message and ended its side before
    // it was taken is served here, without a wait of its own, as a blocking
    // accept / read / answer / close loop would serve it. Asking again when
    // none is left costs a call per wake-up, not per message.
    void AcceptWaiting() {
        for (int taken = 0;
             taken < kAcceptBurst && m_connections.size() < kMaxConnections && AcceptsMore();
             ++taken) {
            Endpoint peer;
            const Handle fd = m_net.Accept(m_listener, peer);
            if (fd == kNone)
                return; // none left (or a peer that gave up)
            ++m_accepted;
            if (m_options.answer)
                Say(fd, *m_options.answer);
            Connection c;
            c.fd = fd;
            c.peer = EndpointText(peer);
            c.deadline = Clock::now() + kMessageDeadline;
            m_connections.push_back(std::move(c));
            const std::size_t open = m_connections.size();
            ReadFrom(std::prev(m_connections.end()), false);
            if (m_connections.size() == open && !m_connections.back().asking)
                return; // its message is still on the way: so, likely, are the next ones'
        }
    }

    // peerEnded: the peer had ended its side when the wait ended, so a read
    // that leaves room in the buffer has taken the rest (no further read to
    // see the end).
    void ReadFrom(std::list<Connection>::iterator it, bool peerEnded) {
        char buf[16384];
        for (;;) {
            // At most one byte past the limit: enough to tell it was passed.
            const std::size_t limit = it->http ? kMaxRequest : kMaxMessage;
            const std::size_t room = limit + 1 - std::min(limit, it->data.size());
            std::size_t got = 0;
            const std::size_t asked = std::min(sizeof buf, room);
            const rimbota::sim::Received r = m_net.Receive(it->fd, buf, asked, got);
            if (r == rimbota::sim::Received::NoneYet)
                return;
            if (r != rimbota::sim::Received::Data && it->http)
                return Close(it);
            if (r == rimbota::sim::Received::Ended)
                return Finish(it, Ending::Complete);
            if (r != rimbota::sim::Received::Data) // what arrived before a reset still counts
                return Finish(it, r == rimbota::sim::Received::Reset ? Ending::Complete
                                                                     : Ending::Unfinished);
            it->data.append(buf, got);
            if (it->http) {
                if (it->data.find("\r\n\r\n") != std::string::npos ||
                    it->data.size() > kMaxRequest) {
                    Say(it->fd, m_ssdp->Serve(it->data));
                    return Close(it);
                }
                continue;
            }
            if (it->data.size() > kMaxMessage)
                return Finish(it, Ending::TooLong);
            if (peerEnded && got < asked)
                return Finish(it, Ending::Complete);
        }
    }

    void ExpireOverdue() {
        const Clock::time_point now = Clock::now();
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            auto next = std::next(it);
            if (it->letGo) {
                Close(it);
            } else if (it->deadline <= now) {
                if (it->http) {
                    Close(it);
                } else if (it->asking) { // nobody answered the TV's question
                    m_approvals.Forget(it->remote);
                    Say(it->fd, rimbota::BuildTvAnswer(rimbota::tv_payload::kTimedOut));
                    Close(it);
                } else {
                    Finish(it, Ending::Unfinished);
                }
            }
            it = next;
        }
    }

    // The message is in: report it, and answer it as the TV decides.
    void Finish(std::list<Connection>::iterator it, Ending ending) {
        const rimbota::DecodeResult r = ending == Ending::Complete
                                            ? rimbota::DecodeMessage(it->data, true)
                                            : rimbota::DecodeResult{};
        if (!r.message) {
            Print(DescribeFailure(it->peer, it->data, ending, r.error));
            return Close(it);
        }
        const rimbota::DecodedMessage& m = *r.message;
        Fields fields = MessageFields(it->peer, m);
        if (m_options.answer) { // the bytes given stand for every answer
            Print(rimbota::json::Object(fields));
            return Close(it);
        }
        const rimbota::TvDecision decision = m_approvals.Answer(m.identity.PcId, Clock::now());
        if (decision != rimbota::TvDecision::Allowed && !m.PairingRequest())
            fields.emplace_back("ignored", "not allowed");
        fields.emplace_back("answer", std::string(rimbota::DecisionName(decision)));
        Print(rimbota::json::Object(fields));
        if (decision == rimbota::TvDecision::Waiting) {
            Say(it->fd, rimbota::BuildTvAnswer(rimbota::tv_payload::kWaiting));
            Hold(it, m.identity.PcId);
            return;
        }
        Say(it->fd, rimbota::BuildTvAnswer(decision == rimbota::TvDecision::Allowed
                                               ? rimbota::tv_payload::kAllowed
                                               : rimbota::tv_payload::kDenied));
        Close(it);
    }

    // Keeps the connection open until its remote is allowed or the question
    // times out; the oldest of too many for one remote is let go. Marked
    // only: the connections are being walked, and this one's neighbours too.
    void Hold(std::list<Connection>::iterator it, const std::string& remote) {
        it->asking = true;
        it->remote = remote;
        it->deadline = Clock::now() + m_options.questionTime;
        std::size_t held = 0;
        for (auto c = m_connections.rbegin(); c != m_connections.rend(); ++c)
            if (c->asking && !c->letGo && c->remote == remote && ++held > kMaxHeldPerRemote)
                c->letGo = true;
    }

    void Allow(const std::vector<std::string>& remotes) {
        for (const std::string& remote : remotes) {
            Print(rimbota::json::Object({{"allowed", remote}}), false);
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                auto next = std::next(it);
                if (it->asking && !it->letGo && it->remote == remote) {
                    Say(it->fd, rimbota::BuildTvAnswer(rimbota::tv_payload::kAllowed));
                    Close(it);
                }
                it = next;
            }
        }
    }

    // One line, flushed: people read it live. A connection's line counts
    // towards --count; others do not.
    void Print(const std::string& object, bool connection = true) {
        if (Done())
            return;
        const std::string line = object + '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        if (connection)
            ++m_reported;
    }

    void Say(Handle fd, const std::string& bytes) { m_net.SendNoWait(fd, bytes); }

    void Close(std::list<Connection>::iterator it) {
        m_net.Close(it->fd);
        m_connections.erase(it);
    }

    SimNetwork& m_net;
    Handle m_listener;
    const TvSimOptions& m_options;
    Approvals m_approvals;
    SsdpResponder* m_ssdp;
    std::list<Connection> m_connections;
    long m_accepted = 0;
    long m_reported = 0;
};

} // namespace

void Serve(SimNetwork& net, Handle listener, const TvSimOptions& o, SsdpResponder* ssdp) {
    Server server(net, listener, o, ssdp);
    server.Run();
}

} // namespace rimbota::cli
