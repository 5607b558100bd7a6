/*
 * Carries out the client's socket calls with Linux system calls and turns each outcome into 0 or
 * an errno value. The object keeps no state of its own: the handle passed around is the file
 * descriptor itself, and the send time-out set while connecting stays with the socket in the
 * kernel. Sockets remain in blocking mode, so reading waits with poll() first and then takes only
 * what is already there.
 */
#include "remote/socket_api.h"

#include "identity/host_system.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace rimbota {
namespace {

// Call it directly after the failed call, before another one can change errno. EIO stands in for
// an errno of 0, which callers would take for success.
int LastError() {
    return errno != 0 ? errno : EIO;
}

// Waits for a non-blocking connect to finish, within the time-out.
int FinishConnect(int fd, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a poll() interrupted by signals resumes with the time that is
    // left instead of starting the whole wait again.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastError();
        if (n == 0)
            return ETIMEDOUT;
        // A socket becomes writable when the connect has failed as well as when it has succeeded.
        // SO_ERROR tells the two apart: 0 means connected, anything else is the reason for the
        // failure.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return LastError();
        return err;
    }
}

class LinuxSocketApi final : public SocketApi {
public:
    int OpenStream(SocketHandle& socket) override {
        // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0)
            return LastError();
        socket = fd;
        return 0;
    }

    int Connect(SocketHandle socket, const Ipv4Endpoint& to,
                std::chrono::milliseconds timeout) override {
        const int fd = static_cast<int>(socket);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(to.port);
        addr.sin_addr.s_addr = htonl(to.address);

        // A blocking connect bounded by the send time-out, which Linux applies
        // to connecting; it also bounds the send that follows.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
        // Split into whole seconds and the remaining microseconds: 1500 ms is 1500000 us, giving 1
        // s and 500000 us. A value of zero would mean no limit at all to the kernel, so the
        // time-out has to be positive to bound anything.
        timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
            return LastError();
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return 0;
        const int err = errno;
        if (err == EINPROGRESS)
            return ETIMEDOUT; // the time-out ran out first
        // Calling connect() again would only report that an attempt is already under way. The wait
        // gets the full time-out afresh.
        if (err == EINTR)
            return FinishConnect(fd, timeout); // goes on in the background: wait for it
        return err;
    }

    int Send(SocketHandle socket, std::string_view data) override {
        ssize_t n;
        do {
            // MSG_NOSIGNAL makes a vanished peer show up as EPIPE; without it SIGPIPE would end
            // the process by default. Repeating after EINTR duplicates nothing, since send() gives
            // that error only when no byte was taken.
            n = ::send(static_cast<int>(socket), data.data(), data.size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? LastError() : 0;
    }

    int ShutdownBoth(SocketHandle socket) override {
        return ::shutdown(static_cast<int>(socket), SHUT_RDWR) == 0 ? 0 : LastError();
    }

    int ShutdownSend(SocketHandle socket) override {
        return ::shutdown(static_cast<int>(socket), SHUT_WR) == 0 ? 0 : LastError();
    }

    int Receive(SocketHandle socket, std::string& into, std::size_t maxBytes,
                std::chrono::milliseconds wait, bool& ended) override {
        const int fd = static_cast<int>(socket);
        ended = false;
        pollfd p{fd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(wait.count()));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return LastError();
        // Nothing came in time: success with ended still false and into untouched, so the caller
        // can simply ask again.
        if (n == 0)
            return 0;
        char buffer[4096];
        // Drains what has arrived in pieces of up to 4096 bytes; with maxBytes 5000, a full first
        // piece leaves room for 904. MSG_DONTWAIT is needed because the socket is blocking: once
        // the waiting data is used up, a plain recv() would hang.
        for (std::size_t room = maxBytes; room > 0;) {
            const ssize_t got = ::recv(fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
            if (got > 0) {
                room -= static_cast<std::size_t>(got);
                into.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // The requested size is at least 1 here, so 0 can only mean that the peer has closed
            // its side.
            if (got == 0) {
                ended = true;
                return 0;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            // Bytes appended in earlier rounds stay in into even though an error is returned.
            return LastError();
        }
        // The limit was reached before the end of the stream was seen, so ended stays false; a
        // later call finds the rest or the end.
        return 0;
    }

    int WatchableDescriptor(SocketHandle socket) const override { return static_cast<int>(socket); }

    int Close(SocketHandle socket) override {
        // Not repeated after EINTR: Linux has already released the descriptor by then, and its
        // number may belong to another open file.
        return ::close(static_cast<int>(socket)) == 0 ? 0 : LastError();
    }

    std::optional<std::uint32_t> LookupHost(const std::string& name) override {
        return FirstIPv4AddressNumber(name);
    }

    std::optional<std::uint16_t> LookupService(const std::string& name) override {
        // The reentrant lookup keeps its strings in buffer, which is gone on return; only the port
        // number is taken out. A name that is not found can come back as 0 with a null result,
        // hence both tests.
        servent entry{};
        servent* found = nullptr;
        char buffer[4096];
        if (::getservbyname_r(name.c_str(), nullptr, &entry, buffer, sizeof buffer, &found) != 0 ||
            !found)
            return std::nullopt;
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    }

    int NoAddressError() const override { return EADDRNOTAVAIL; }
    int BadPortError() const override { return EINVAL; }
    int TimeoutError() const override { return ETIMEDOUT; }
    std::string ErrorText(int code) const override { return std::strerror(code); }
};

} // namespace

std::unique_ptr<SocketApi> CreateSystemSocketApi() {
    return std::make_unique<LinuxSocketApi>();
}

} // namespace rimbota
