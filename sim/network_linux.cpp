#include "sim/network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota::sim {
namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_allow = 0;

void OnStop(int) {
    g_stop = 1;
}
void OnAllow(int) {
    g_allow = 1;
}

sockaddr_in AddressOf(const Endpoint& at) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(at.port);
    addr.sin_addr.s_addr = htonl(at.address);
    return addr;
}

Endpoint EndpointOf(const sockaddr_in& addr) {
    return {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
}

int Fd(Handle socket) {
    return static_cast<int>(socket);
}

class LinuxSimNetwork final : public SimNetwork {
public:
    // SIGINT and SIGTERM (stop) and SIGUSR1 (Allow) are blocked except while
    // waiting, so they end a wait cleanly instead of landing mid-line.
    void Prepare() override {
        ::signal(SIGPIPE, SIG_IGN);
        struct sigaction sa {};
        sa.sa_handler = OnStop;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        sa.sa_handler = OnAllow;
        ::sigaction(SIGUSR1, &sa, nullptr);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &blocked, &m_waitMask);
        sigdelset(&m_waitMask, SIGINT);
        sigdelset(&m_waitMask, SIGTERM);
        sigdelset(&m_waitMask, SIGUSR1);

        // Room for every connection kept open at once.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    Handle Listen(Endpoint& at, std::string& why) override {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener < 0) {
            why = std::strerror(errno);
            return kNone;
        }
        int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = AddressOf(at);
        // The kernel cuts the backlog to its own largest (net.core.somaxconn).
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, INT_MAX) != 0) {
            why = std::strerror(errno);
            ::close(listener);
            return kNone;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        at = EndpointOf(addr);
        return listener;
    }

    Handle Accept(Handle listener, Endpoint& peer) override {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&addr), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return kNone; // EAGAIN: none left waiting (or a peer that gave up)
        peer = EndpointOf(addr);
        return fd;
    }

    Received Receive(Handle socket, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::recv(Fd(socket), buffer, size, 0);
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                return Received::Data;
            }
            if (n == 0)
                return Received::Ended;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Received::NoneYet;
            return errno == ECONNRESET ? Received::Reset : Received::Failed;
        }
    }

    void SendNoWait(Handle socket, std::string_view bytes) override {
        ::send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void Close(Handle socket) override { ::close(Fd(socket)); }

    Handle JoinGroup(const Endpoint& group, std::uint32_t interfaceAddress,
                     std::string& why) override {
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (udp < 0) {
            why = std::strerror(errno);
            return kNone;
        }
        int one = 1;
        ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in any = AddressOf({INADDR_ANY, group.port});
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = htonl(group.address);
        membership.imr_interface.s_addr = htonl(interfaceAddress);
        if (::bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            ::setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0 ||
            // Announcements to the group leave from the same interface.
            ::setsockopt(udp, IPPROTO_IP, IP_MULTICAST_IF, &membership.imr_interface,
                         sizeof membership.imr_interface) != 0) {
            why = std::strerror(errno);
            ::close(udp);
            return kNone;
        }
        return udp;
    }

    bool ReceiveDatagram(Handle socket, std::string& into, std::size_t max,
                         Endpoint& from) override {
        into.resize(max);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const ssize_t got =
            ::recvfrom(Fd(socket), into.data(), max, 0, reinterpret_cast<sockaddr*>(&addr), &len);
        if (got < 0) {
            into.clear();
            return false;
        }
        into.resize(static_cast<std::size_t>(got));
        from = EndpointOf(addr);
        return true;
    }

    void SendDatagram(Handle socket, std::string_view bytes, const Endpoint& to) override {
        const sockaddr_in addr = AddressOf(to);
        ::sendto(Fd(socket), bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }

    Woken Wait(std::vector<Watch>& watches,
               std::optional<std::chrono::nanoseconds> timeout) override {
        m_fds.clear();
        for (const Watch& w : watches)
            m_fds.push_back({w.handle == kNone ? -1 : Fd(w.handle),
                             static_cast<short>(w.read ? POLLIN | POLLRDHUP : 0), 0});
        timespec wait{};
        if (timeout) {
            const auto ns = std::max<std::int64_t>(0, timeout->count());
            wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        const int n = ::ppoll(m_fds.data(), m_fds.size(), timeout ? &wait : nullptr, &m_waitMask);
        for (std::size_t i = 0; i < watches.size(); ++i) {
            watches[i].ready = n > 0 && m_fds[i].revents != 0;
            watches[i].ended = n > 0 && (m_fds[i].revents & (POLLRDHUP | POLLHUP)) != 0;
        }
        Woken woken;
        woken.stop = g_stop != 0;
        woken.allow = g_allow != 0;
        g_allow = 0;
        return woken;
    }

private:
    sigset_t m_waitMask{};
    std::vector<pollfd> m_fds;
};

} // namespace

std::unique_ptr<SimNetwork> CreateSystemSimNetwork() {
    return std::make_unique<LinuxSimNetwork>();
}

} // namespace rimbota::sim
