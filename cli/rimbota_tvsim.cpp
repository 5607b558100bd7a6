// rimbota-tvsim: a TV on loopback. Accepts connections as a TV's network
// remote service does, reads each one to its end, decodes the message and
// prints one JSON object per line. Every connection is served at once by one
// poll loop, so a slow or silent peer never holds up another.

#include "base/numbers.h"
#include "cli/command_line.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/program_arguments.h"
#include "cli/sim_network.h"
#include "discovery/ssdp.h"
#include "identity/hex.h"
#include "remote/message_decoder.h"
#include "remote/tv_answer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr std::string_view kProgram = "rimbota-tvsim";

using rimbota::sim::Endpoint;
using rimbota::sim::EndpointText;
using rimbota::sim::Handle;
using rimbota::sim::kNone;
using rimbota::sim::SimNetwork;

constexpr const char* kUsage =
    "Usage: rimbota-tvsim [OPTIONS]\n"
    "\n"
    "Listens like a Samsung TV's network remote service and prints what each\n"
    "connection carried, one JSON object per line, as each connection ends:\n"
    "  {\"peer\":..., \"address\":..., \"id\":..., \"name\":..., \"key\":...}  (or \"text\")\n"
    "  {\"peer\":..., \"error\":..., \"bytes\":...}  for input that is no message\n"
    "A value that is not valid UTF-8 shows U+FFFD for each stray byte and is\n"
    "followed by \"<field>_hex\" with its exact bytes.\n"
    "\n"
    "Options:\n"
    "  -l, --listen ADDR   local IPv4 address to listen on (default 127.0.0.1)\n"
    "  -p, --port PORT     port (default 55000; 0 picks a free one)\n"
    "  -c, --count N       exit after N connections\n"
    "      --approve MODE  how the authentication is answered: auto (allow every\n"
    "                      remote, the default), ask (ask at the first contact of\n"
    "                      a remote id, allow it on SIGUSR1 or after\n"
    "                      --approve-after), deny (refuse every remote)\n"
    "      --approve-after S  with ask: allow a remote S seconds after it first asked\n"
    "      --answer HEX    send these bytes back on each connection instead\n"
    "      --ssdp          also answer SSDP searches for the TV's remote-control\n"
    "                      service (UDP 1900 on the --listen interface), and serve\n"
    "                      the device description they point to over HTTP\n"
    "  -h, --help          print this help, then exit\n"
    "      --version       print the version, then exit\n"
    "\n"
    "Keys and texts from a remote that is not allowed carry \"ignored\":\"not allowed\";\n"
    "every message line says what was answered (\"answer\"). A connection whose\n"
    "remote is being asked about stays open until it is allowed or the question\n"
    "times out (30 s).\n"
    "\n"
    "The address and port listened on are printed to standard error.\n"
    "Ends on SIGINT or SIGTERM. Exit status: 0 when it ended normally, 1 when\n"
    "it could not listen, 2 for usage errors.\n";

constexpr std::size_t kMaxMessage = 1 << 20; // more is no message of ours
constexpr std::size_t kMaxRequest = 8192;    // the head of a description request
constexpr std::chrono::seconds kMessageDeadline{
    5};                                      // a whole message, from its first byte's connect
constexpr std::size_t kMaxConnections = 256; // the rest wait in the listen backlog
constexpr std::chrono::seconds kQuestionTimeout{30}; // how long a TV asks its user
constexpr std::size_t kMaxHeldPerRemote = 4;         // asking connections kept per remote

using Clock = std::chrono::steady_clock;

enum class Approve { Auto, Ask, Deny };

struct Options {
    std::string listen = "127.0.0.1";
    int port = 55000;
    long count = -1;
    std::optional<std::string> answer;
    Approve approve = Approve::Auto;
    std::optional<std::chrono::seconds> approveAfter;
    bool ssdp = false;
};

enum : int { kOptAnswer = 256, kOptVersion, kOptApprove, kOptApproveAfter, kOptSsdp };

std::optional<int> ParseCommandLine(int argc, char** argv, Options& o) {
    static const option kLong[] = {{"listen", required_argument, nullptr, 'l'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"count", required_argument, nullptr, 'c'},
                                   {"answer", required_argument, nullptr, kOptAnswer},
                                   {"approve", required_argument, nullptr, kOptApprove},
                                   {"approve-after", required_argument, nullptr, kOptApproveAfter},
                                   {"ssdp", no_argument, nullptr, kOptSsdp},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, kOptVersion},
                                   {nullptr, 0, nullptr, 0}};
    using rimbota::cli::UsageError;
    std::optional<int> status = rimbota::cli::ParseOptions(
        argc, argv, kProgram, "l:p:c:h", kLong,
        [&](int c, const std::string& value) -> std::optional<int> {
            switch (c) {
            case 'l':
                o.listen = value;
                break;
            case 'p': {
                const std::optional<long> port = rimbota::ParseDecimal(value, 0, 65535);
                if (!port)
                    return UsageError(kProgram,
                                      "'" + value + "' is not a port number (0 to 65535)");
                o.port = static_cast<int>(*port);
                break;
            }
            case 'c': {
                const std::optional<long> count = rimbota::ParseDecimal(value, 1, 999999999);
                if (!count)
                    return UsageError(kProgram, "'" + value + "' is not a positive count");
                o.count = *count;
                break;
            }
            case kOptAnswer: {
                const std::optional<std::string> bytes = rimbota::hex::Decode(value);
                if (!bytes)
                    return UsageError(kProgram, "'" + value + "' is not a hexadecimal byte string");
                o.answer = *bytes;
                break;
            }
            case kOptApprove:
                if (value == "auto")
                    o.approve = Approve::Auto;
                else if (value == "ask")
                    o.approve = Approve::Ask;
                else if (value == "deny")
                    o.approve = Approve::Deny;
                else
                    return UsageError(kProgram, "'" + value + "' is not auto, ask or deny");
                break;
            case kOptApproveAfter: {
                const std::optional<long> seconds = rimbota::ParseDecimal(value, 0, 86400);
                if (!seconds)
                    return UsageError(kProgram, "'" + value + "' is not a number of seconds");
                o.approveAfter = std::chrono::seconds(*seconds);
                break;
            }
            case kOptSsdp:
                o.ssdp = true;
                break;
            case 'h':
                rimbota::cli::Print(kUsage);
                return 0;
            case kOptVersion:
                rimbota::cli::Print("rimbota-tvsim " RIMBOTA_VERSION "\n");
                return 0;
            }
            return std::nullopt;
        });
    if (status)
        return status;
    if (optind < argc)
        return UsageError(kProgram, std::string("unexpected argument '") + argv[optind] + "'");
    return std::nullopt;
}

enum class Ending { Complete, TooLong, Unfinished };

using Fields = std::vector<std::pair<std::string_view, std::string>>;

// The line for input that is no message.
std::string DescribeFailure(const std::string& peer, const std::string& data, Ending ending,
                            const std::string& error) {
    using rimbota::json::Object;
    if (ending != Ending::Complete)
        return Object(
            {{"peer", peer},
             {"error", ending == Ending::TooLong ? "message too long" : "connection did not end"},
             {"bytes", rimbota::json::Hex(std::string_view(data).substr(0, 4096))}});
    if (data.empty())
        return Object({{"peer", peer}, {"error", "empty connection"}, {"bytes", ""}});
    return Object({{"peer", peer}, {"error", error}, {"bytes", rimbota::json::Hex(data)}});
}

Fields MessageFields(const std::string& peer, const rimbota::DecodedMessage& m) {
    Fields f{{"peer", peer},
             {"address", m.identity.PcAddress},
             {"id", m.identity.PcId},
             {"name", m.identity.DisplayName}};
    if (m.key)
        f.emplace_back("key", *m.key);
    else if (m.text)
        f.emplace_back("text", *m.text);
    else
        f.emplace_back("pairing", "requested");
    return f;
}

struct Connection {
    bool http = false; // a request for the device description
    Handle fd = kNone;
    std::string peer;
    std::string data;
    Clock::time_point deadline; // for the whole message; for an asking one, its question
    bool asking = false;        // the message is in; the TV is asking about its remote
    std::string remote;         // the remote id it asks about
};

// Which remotes the TV allows, as a TV decides: at once, never, or after
// asking its user.
class Approvals {
public:
    explicit Approvals(const Options& o) : m_options(o) {}

    // The answer to a message from remote; the first contact of one the TV
    // does not know yet starts its question.
    rimbota::TvDecision Answer(const std::string& remote, Clock::time_point now) {
        switch (m_options.approve) {
        case Approve::Auto:
            return rimbota::TvDecision::Allowed;
        case Approve::Deny:
            return rimbota::TvDecision::Denied;
        case Approve::Ask:
            break;
        }
        if (m_allowed.count(remote))
            return rimbota::TvDecision::Allowed;
        m_asking.emplace(remote, now); // kept from the first contact
        return rimbota::TvDecision::Waiting;
    }

    // Remotes whose question the user has answered with Allow by now (all
    // of them on SIGUSR1); they are allowed from here on.
    std::vector<std::string> TakeAllowed(Clock::time_point now, bool allowAll) {
        std::vector<std::string> out;
        for (auto it = m_asking.begin(); it != m_asking.end();) {
            const bool due =
                allowAll || (m_options.approveAfter && now >= it->second + *m_options.approveAfter);
            if (due) {
                m_allowed.insert(it->first);
                out.push_back(it->first);
                it = m_asking.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    // The question about remote went unanswered: it is asked again next time.
    void Forget(const std::string& remote) { m_asking.erase(remote); }

    // When the next automatic Allow is due; nothing when none is.
    std::optional<Clock::time_point> NextAllow() const {
        std::optional<Clock::time_point> next;
        if (m_options.approveAfter)
            for (const auto& [remote, since] : m_asking)
                if (!next || since + *m_options.approveAfter < *next)
                    next = since + *m_options.approveAfter;
        return next;
    }

private:
    const Options& m_options;
    std::map<std::string, Clock::time_point> m_asking; // remote id: first contact
    std::set<std::string> m_allowed;
};

constexpr std::string_view kDescription =
    "<?xml version=\"1.0\"?>\r\n"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
    "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n"
    "<device>\r\n"
    "<deviceType>urn:samsung.com:device:RemoteControlReceiver:1</deviceType>\r\n"
    "<friendlyName>Rimbota TV simulator</friendlyName>\r\n"
    "<manufacturer>Rimbota</manufacturer>\r\n"
    "<modelName>UE40D5500</modelName>\r\n"
    "<UDN>uuid:7e1a0000-0000-4000-8000-72696d626f74</UDN>\r\n"
    "</device>\r\n"
    "</root>\r\n";

// Answers SSDP searches as a TV does, pointing them at the description
// served by the HTTP listener.
struct SsdpResponder {
    SimNetwork& net;
    Handle udp = kNone;
    Handle http = kNone;
    std::string location;

    explicit SsdpResponder(SimNetwork& network) : net(network) {}
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;

    // Sets both sockets up on addr's interface; the reason when it cannot.
    std::optional<std::string> Start(const Endpoint& addr) {
        const Endpoint group{*rimbota::sim::ParseIPv4(rimbota::ssdp::kGroup), rimbota::ssdp::kPort};
        std::string why;
        udp = net.JoinGroup(group, addr.address, why);
        if (udp == kNone) {
            const std::string text = EndpointText(addr);
            return "SSDP on " + text.substr(0, text.find(':')) + ": " + why;
        }
        Endpoint web{addr.address, 0};
        http = net.Listen(web, why);
        if (http == kNone)
            return "description server: " + why;
        location = "http://" + EndpointText(web) + "/description.xml";
        return std::nullopt;
    }

    void AnswerSearches() {
        std::string datagram;
        Endpoint from;
        while (net.ReceiveDatagram(udp, datagram, rimbota::ssdp::kMaxDatagram + 1, from)) {
            const std::optional<rimbota::ssdp::Search> search =
                rimbota::ssdp::ParseSearch(datagram);
            if (!search ||
                (search->target != rimbota::ssdp::kTvSearchTarget && search->target != "ssdp:all"))
                continue;
            const std::string answer =
                rimbota::ssdp::BuildAnswer({location, std::string(rimbota::ssdp::kTvSearchTarget),
                                            "uuid:7e1a0000-0000-4000-8000-72696d626f74::" +
                                                std::string(rimbota::ssdp::kTvSearchTarget),
                                            "Linux/6 UPnP/1.0 rimbota-tvsim/" RIMBOTA_VERSION});
            net.SendDatagram(udp, answer, from);
        }
    }

    // The answer to one HTTP request (all of its head is in).
    static std::string Serve(std::string_view request) {
        const bool wanted = request.rfind("GET /description.xml ", 0) == 0;
        const std::string_view body = wanted ? kDescription : std::string_view("not found\r\n");
        return std::string(wanted ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                  : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               std::string(body);
    }

    ~SsdpResponder() {
        if (udp != kNone)
            net.Close(udp);
        if (http != kNone)
            net.Close(http);
    }
};

class Server {
public:
    Server(SimNetwork& net, Handle listener, const Options& o, SsdpResponder* ssdp)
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
            if (watches[0].ready)
                AcceptOne();
            if (watches[1].ready)
                m_ssdp->AnswerSearches();
            if (watches[2].ready)
                AcceptDescriptionRequests();
            auto it = m_connections.begin();
            for (std::size_t i = kFirstConnection; i < watches.size(); ++i) {
                auto next = std::next(it);
                if (watches[i].ready)
                    it->asking ? Close(it) : ReadFrom(it, watches[i].ended);
                it = next;
            }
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
        for (const Connection& c : m_connections)
            if (!nearest || c.deadline < *nearest)
                nearest = c.deadline;
        if (!nearest)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(Clock::duration::zero(), *nearest - Clock::now()));
    }

    // One connection per wake-up: the listener stays ready while others
    // wait, and asking again when none is left would cost a call per message.
    void AcceptOne() {
        if (m_connections.size() < kMaxConnections && AcceptsMore()) {
            Endpoint peer;
            const Handle fd = m_net.Accept(m_listener, peer);
            if (fd == kNone)
                return; // a peer that gave up
            ++m_accepted;
            if (m_options.answer)
                Say(fd, *m_options.answer);
            Connection c;
            c.fd = fd;
            c.peer = EndpointText(peer);
            c.deadline = Clock::now() + kMessageDeadline;
            m_connections.push_back(std::move(c));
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
                    Say(it->fd, SsdpResponder::Serve(it->data));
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
            if (it->deadline <= now) {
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
    // times out; the oldest of too many for one remote is let go.
    void Hold(std::list<Connection>::iterator it, const std::string& remote) {
        it->asking = true;
        it->remote = remote;
        it->deadline = Clock::now() + kQuestionTimeout;
        std::size_t held = 0;
        for (auto c = m_connections.rbegin(); c != m_connections.rend();) {
            auto base = std::next(c).base();
            if (c->asking && c->remote == remote && ++held > kMaxHeldPerRemote) {
                m_net.Close(base->fd);
                c = std::make_reverse_iterator(m_connections.erase(base));
            } else {
                ++c;
            }
        }
    }

    void Allow(const std::vector<std::string>& remotes) {
        for (const std::string& remote : remotes) {
            Print(rimbota::json::Object({{"allowed", remote}}), false);
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                auto next = std::next(it);
                if (it->asking && it->remote == remote) {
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
    const Options& m_options;
    Approvals m_approvals;
    SsdpResponder* m_ssdp;
    std::list<Connection> m_connections;
    long m_accepted = 0;
    long m_reported = 0;
};

} // namespace

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    Options o;
    if (std::optional<int> status = ParseCommandLine(arguments.Count(), arguments.Values(), o))
        return *status;

    const std::optional<std::uint32_t> address = rimbota::sim::ParseIPv4(o.listen);
    if (!address)
        return rimbota::cli::UsageError(kProgram, "'" + o.listen + "' is not an IPv4 address");
    Endpoint addr{*address, static_cast<std::uint16_t>(o.port)};

    const std::unique_ptr<SimNetwork> net = rimbota::sim::CreateSystemSimNetwork();
    net->Prepare();
    std::string why;
    const Handle listener = net->Listen(addr, why);
    if (listener == kNone) {
        rimbota::cli::PrintError("rimbota-tvsim: cannot listen on " + o.listen + ":" +
                                 std::to_string(o.port) + ": " + why + '\n');
        return 1;
    }
    rimbota::cli::PrintError("rimbota-tvsim: listening on " + EndpointText(addr) + '\n');
    std::optional<SsdpResponder> ssdp;
    if (o.ssdp) {
        ssdp.emplace(*net);
        if (std::optional<std::string> problem = ssdp->Start(addr)) {
            rimbota::cli::PrintError("rimbota-tvsim: cannot answer searches: " + *problem + '\n');
            net->Close(listener);
            return 1;
        }
        rimbota::cli::PrintError("rimbota-tvsim: answering SSDP searches; description at " +
                                 ssdp->location + '\n');
    }
    {
        Server server(*net, listener, o, ssdp ? &*ssdp : nullptr);
        server.Run();
    }
    net->Close(listener);
    return 0;
}
