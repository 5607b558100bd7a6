// rimbota-tvsim: a TV on loopback. Accepts connections as a TV's network
// remote service does, reads each one to its end, decodes the message and
// prints one JSON object per line.

#include "cli/json_line.h"
#include "identity/hex.h"
#include "remote/message_decoder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: rimbota-tvsim [--listen ADDR] [--port PORT] [--count N] [--answer HEX]\n"
    "\n"
    "Listens like a Samsung TV's network remote service and prints what each\n"
    "connection carried, one JSON object per line:\n"
    "  {\"peer\":..., \"address\":..., \"id\":..., \"name\":..., \"key\":...}  (or \"text\")\n"
    "  {\"peer\":..., \"error\":..., \"bytes\":...}  for input that is no message\n"
    "\n"
    "  --listen ADDR   local IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port PORT     port (default 55000; 0 picks a free one)\n"
    "  --count N       exit after N connections\n"
    "  --answer HEX    send these bytes back on each connection\n"
    "The address and port listened on are printed to standard error.\n"
    "Ends on SIGINT or SIGTERM.\n";

constexpr std::size_t kMaxMessage = 1 << 20; // more is no message of ours
constexpr int kIdleTimeoutMs = 5000;         // a peer that sends nothing for this long is cut off

struct Options {
    std::string listen = "127.0.0.1";
    int port = 55000;
    long count = -1;
    std::string answer;
};

int UsageError(const std::string& message) {
    std::cerr << "rimbota-tvsim: " << message << "\nTry 'rimbota-tvsim --help'.\n";
    return 2;
}

std::optional<long> ToNumber(const std::string& text, long min, long max) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

std::string EndpointText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

// Reads until the peer closes, the limit is passed, the peer goes quiet, or a
// signal asks us to stop. Returns false when the input was cut short.
bool ReadToEnd(int fd, std::string& data, const sigset_t& waitMask, bool& stop) {
    char buf[8192];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        timespec timeout{kIdleTimeoutMs / 1000, 0};
        int n = ::ppoll(&p, 1, &timeout, &waitMask);
        if (n < 0 && errno == EINTR) {
            stop = true;
            return false;
        }
        if (n <= 0)
            return false;
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == ECONNRESET; // what arrived before a reset still counts
        }
        data.append(buf, static_cast<std::size_t>(got));
        if (data.size() > kMaxMessage)
            return false;
    }
}

std::string Describe(const std::string& peer, const std::string& data, bool complete) {
    using rimbota::json::Object;
    if (!complete)
        return Object(
            {{"peer", peer},
             {"error", data.size() > kMaxMessage ? "message too long" : "connection did not end"},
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

// Reads the command line into o; on a usage error returns its exit status.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "rimbota-tvsim " RIMBOTA_VERSION "\n";
            return 0;
        }
        if (i + 1 >= argc)
            return UsageError(arg.rfind("--", 0) == 0 ? "option '" + arg + "' needs a value"
                                                      : "unexpected argument '" + arg + "'");
        const std::string value = argv[++i];
        if (arg == "--listen") {
            o.listen = value;
        } else if (arg == "--port") {
            std::optional<long> port = ToNumber(value, 0, 65535);
            if (!port)
                return UsageError("'" + value + "' is not a port number (0 to 65535)");
            o.port = static_cast<int>(*port);
        } else if (arg == "--count") {
            std::optional<long> count = ToNumber(value, 1, 999999999);
            if (!count)
                return UsageError("'" + value + "' is not a positive count");
            o.count = *count;
        } else if (arg == "--answer") {
            std::optional<std::string> bytes = rimbota::hex::Decode(value);
            if (!bytes)
                return UsageError("'" + value + "' is not a hexadecimal byte string");
            o.answer = *bytes;
        } else {
            return UsageError("unknown option '" + arg + "'");
        }
    }
    return std::nullopt;
}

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

// A listening socket on addr (its port filled in when it was 0); -1 on failure.
int Listen(sockaddr_in& addr) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0) {
        const int err = errno;
        ::close(listener);
        errno = err;
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    return listener;
}

// Serves connections one after the other until a signal or the count ends it.
void Serve(int listener, const Options& o, const sigset_t& waitMask) {
    bool stop = false;
    for (long served = 0; !stop && (o.count < 0 || served < o.count);) {
        pollfd p{listener, POLLIN, 0};
        int n = ::ppoll(&p, 1, nullptr, &waitMask);
        if (n < 0) {
            if (errno == EINTR)
                break; // SIGINT or SIGTERM
            continue;
        }
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (!o.answer.empty())
            ::send(fd, o.answer.data(), o.answer.size(), MSG_NOSIGNAL);
        std::string data;
        const bool complete = ReadToEnd(fd, data, waitMask, stop);
        ::close(fd);
        std::cout << Describe(EndpointText(peer), data, complete) << std::endl;
        ++served;
    }
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (std::optional<int> status = ParseOptions(argc, argv, o))
        return *status;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (::inet_pton(AF_INET, o.listen.c_str(), &addr.sin_addr) != 1)
        return UsageError("'" + o.listen + "' is not an IPv4 address");

    const sigset_t waitMask = InstallSignals();
    const int listener = Listen(addr);
    if (listener < 0) {
        std::cerr << "rimbota-tvsim: cannot listen on " << o.listen << ":" << o.port << ": "
                  << std::strerror(errno) << '\n';
        return 1;
    }
    std::cerr << "rimbota-tvsim: listening on " << EndpointText(addr) << std::endl;
    Serve(listener, o, waitMask);
    ::close(listener);
    return 0;
}
