// rimbota-tvsim: a TV on loopback. Accepts connections as a TV's network
// remote service does, reads each one to its end, decodes the message and
// prints one JSON object per line. Every connection is served at once by one
// poll loop, so a slow or silent peer never holds up another.

#include "cli/command_line.h"
#include "cli/json_line.h"
#include "identity/hex.h"
#include "remote/message_decoder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr std::string_view kProgram = "rimbota-tvsim";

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
    "      --answer HEX    send these bytes back on each connection\n"
    "  -h, --help          print this help, then exit\n"
    "      --version       print the version, then exit\n"
    "\n"
    "The address and port listened on are printed to standard error.\n"
    "Ends on SIGINT or SIGTERM. Exit status: 0 when it ended normally, 1 when\n"
    "it could not listen, 2 for usage errors.\n";

constexpr std::size_t kMaxMessage = 1 << 20; // more is no message of ours
constexpr std::chrono::seconds kMessageDeadline{
    5};                                      // a whole message, from its first byte's connect
constexpr std::size_t kMaxConnections = 256; // the rest wait in the listen backlog

using Clock = std::chrono::steady_clock;

struct Options {
    std::string listen = "127.0.0.1";
    int port = 55000;
    long count = -1;
    std::string answer;
};

enum : int { kOptAnswer = 256, kOptVersion };

std::optional<int> ParseCommandLine(int argc, char** argv, Options& o) {
    static const option kLong[] = {{"listen", required_argument, nullptr, 'l'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"count", required_argument, nullptr, 'c'},
                                   {"answer", required_argument, nullptr, kOptAnswer},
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
                const std::optional<long> port = rimbota::cli::ParseNumber(value, 0, 65535);
                if (!port)
                    return UsageError(kProgram,
                                      "'" + value + "' is not a port number (0 to 65535)");
                o.port = static_cast<int>(*port);
                break;
            }
            case 'c': {
                const std::optional<long> count = rimbota::cli::ParseNumber(value, 1, 999999999);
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
            case 'h':
                std::cout << kUsage;
                return 0;
            case kOptVersion:
                std::cout << "rimbota-tvsim " RIMBOTA_VERSION "\n";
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

std::string EndpointText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

enum class Ending { Complete, TooLong, Unfinished };

std::string Describe(const std::string& peer, const std::string& data, Ending ending) {
    using rimbota::json::Object;
    if (ending != Ending::Complete)
        return Object(
            {{"peer", peer},
             {"error", ending == Ending::TooLong ? "message too long" : "connection did not end"},
             {"bytes", rimbota::json::Hex(std::string_view(data).substr(0, 4096))}});
    if (data.empty())
        return Object({{"peer", peer}, {"error", "empty connection"}, {"bytes", ""}});
    rimbota::DecodeResult r = rimbota::DecodeMessage(data, true);
    if (!r.message)
        return Object({{"peer", peer}, {"error", r.error}, {"bytes", rimbota::json::Hex(data)}});
    const rimbota::DecodedMessage& m = *r.message;
    return Object({{"peer", peer},
                   {"address", m.identity.PcAddress},
                   {"id", m.identity.PcId},
                   {"name", m.identity.DisplayName},
                   {m.key ? "key" : "text", m.key ? *m.key : *m.text}});
}

void IgnoreSignal(int) {}

// SIGINT and SIGTERM are blocked except while waiting, so they end a wait
// cleanly instead of killing us mid-line. Returns the mask to wait with.
sigset_t InstallSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = IgnoreSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    sigset_t blocked;
    sigset_t waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    return waitMask;
}

// A non-blocking listening socket on addr (its port filled in when it was 0),
// with the largest backlog the system allows; -1 on failure.
int Listen(sockaddr_in& addr) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The kernel cuts the backlog to its own largest (net.core.somaxconn).
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, INT_MAX) != 0) {
        const int err = errno;
        ::close(listener);
        errno = err;
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    return listener;
}

struct Connection {
    int fd = -1;
    std::string peer;
    std::string data;
    Clock::time_point deadline;
};

class Server {
public:
    Server(int listener, const Options& o) : m_listener(listener), m_options(o) {}

    // Serves until a signal, or until the count of connections was reported.
    void Run(const sigset_t& waitMask) {
        std::vector<pollfd> fds;
        while (!Done()) {
            fds.clear();
            const bool accepting = m_connections.size() < kMaxConnections && AcceptsMore();
            fds.push_back({m_listener, static_cast<short>(accepting ? POLLIN : 0), 0});
            for (const Connection& c : m_connections)
                fds.push_back({c.fd, POLLIN, 0});
            const int n = ::ppoll(fds.data(), fds.size(), Timeout(), &waitMask);
            if (n < 0) {
                if (errno == EINTR)
                    return; // SIGINT or SIGTERM
                continue;
            }
            if (fds[0].revents & POLLIN)
                AcceptAll();
            auto it = m_connections.begin();
            for (std::size_t i = 1; i < fds.size(); ++i) {
                auto next = std::next(it);
                if (fds[i].revents != 0)
                    ReadFrom(it);
                it = next;
            }
            ExpireOverdue();
        }
    }

    ~Server() {
        for (Connection& c : m_connections)
            ::close(c.fd);
    }

private:
    bool AcceptsMore() const { return m_options.count < 0 || m_accepted < m_options.count; }
    bool Done() const { return m_options.count >= 0 && m_reported >= m_options.count; }

    // Until the nearest deadline; for ever with no connection open.
    const timespec* Timeout() {
        if (m_connections.empty())
            return nullptr;
        Clock::time_point nearest = m_connections.front().deadline;
        for (const Connection& c : m_connections)
            nearest = std::min(nearest, c.deadline);
        const auto left = std::max(Clock::duration::zero(), nearest - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        m_timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        return &m_timeout;
    }

    void AcceptAll() {
        while (m_connections.size() < kMaxConnections && AcceptsMore()) {
            sockaddr_in peer{};
            socklen_t peerLen = sizeof peer;
            const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerLen,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return; // EAGAIN: none left waiting (or a peer that gave up)
            ++m_accepted;
            if (!m_options.answer.empty())
                ::send(fd, m_options.answer.data(), m_options.answer.size(), MSG_NOSIGNAL);
            m_connections.push_back({fd, EndpointText(peer), {}, Clock::now() + kMessageDeadline});
        }
    }

    void ReadFrom(std::list<Connection>::iterator it) {
        char buf[16384];
        for (;;) {
            const ssize_t got = ::recv(it->fd, buf, sizeof buf, 0);
            if (got == 0)
                return Finish(it, Ending::Complete);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                // What arrived before a reset still counts.
                return Finish(it, errno == ECONNRESET ? Ending::Complete : Ending::Unfinished);
            }
            it->data.append(buf, static_cast<std::size_t>(got));
            if (it->data.size() > kMaxMessage)
                return Finish(it, Ending::TooLong);
        }
    }

    void ExpireOverdue() {
        const Clock::time_point now = Clock::now();
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            auto next = std::next(it);
            if (it->deadline <= now)
                Finish(it, Ending::Unfinished);
            it = next;
        }
    }

    void Finish(std::list<Connection>::iterator it, Ending ending) {
        ::close(it->fd);
        if (!Done()) {
            const std::string line = Describe(it->peer, it->data, ending) + '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout); // people read it live
            ++m_reported;
        }
        m_connections.erase(it);
    }

    int m_listener;
    const Options& m_options;
    std::list<Connection> m_connections;
    long m_accepted = 0;
    long m_reported = 0;
    timespec m_timeout{};
};

// Room for every connection the server keeps open at once.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (std::optional<int> status = ParseCommandLine(argc, argv, o))
        return *status;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (::inet_pton(AF_INET, o.listen.c_str(), &addr.sin_addr) != 1)
        return rimbota::cli::UsageError(kProgram, "'" + o.listen + "' is not an IPv4 address");

    const sigset_t waitMask = InstallSignals();
    RaiseDescriptorLimit();
    const int listener = Listen(addr);
    if (listener < 0) {
        std::cerr << "rimbota-tvsim: cannot listen on " << o.listen << ":" << o.port << ": "
                  << std::strerror(errno) << '\n';
        return 1;
    }
    std::cerr << "rimbota-tvsim: listening on " << EndpointText(addr) << std::endl;
    {
        Server server(listener, o);
        server.Run(waitMask);
    }
    ::close(listener);
    return 0;
}
