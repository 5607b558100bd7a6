#include "sim/network.h"

#include "base/system_text_windows.h"
#include "base/winsock_windows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <windows.h>

namespace rimbota::sim {
namespace {

std::atomic<bool> g_stop{false};
// A datagram to this socket wakes the wait when the user stops the simulator.
SOCKET g_wake = INVALID_SOCKET;
sockaddr_in g_wakeAddress{};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    g_stop = true;
    const char byte = 0;
    ::sendto(g_wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&g_wakeAddress),
             sizeof g_wakeAddress);
    return TRUE;
}

SOCKET Sock(Handle socket) {
    return static_cast<SOCKET>(socket);
}

sockaddr_in AddressOf(const Endpoint& at) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(at.port);
    addr.sin_addr.s_addr = ::htonl(at.address);
    return addr;
}

Endpoint EndpointOf(const sockaddr_in& addr) {
    return {::ntohl(addr.sin_addr.s_addr), ::ntohs(addr.sin_port)};
}

SOCKET NonBlockingSocket(int type, int protocol) {
    const SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return s;
    u_long on = 1;
    ::ioctlsocket(s, kNonBlockingIo, &on);
    return s;
}

class WindowsSimNetwork final : public SimNetwork {
public:
    ~WindowsSimNetwork() override {
        if (g_wake != INVALID_SOCKET) {
            ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
            ::closesocket(g_wake);
            g_wake = INVALID_SOCKET;
        }
    }

    // Windows has no signal for Allow: there, --approve-after answers.
    void Prepare() override {
        if (!WinsockStarted())
            return;
        g_wake = NonBlockingSocket(SOCK_DGRAM, IPPROTO_UDP);
        g_wakeAddress = AddressOf({INADDR_LOOPBACK, 0});
        int len = sizeof g_wakeAddress;
        if (g_wake == INVALID_SOCKET ||
            ::bind(g_wake, reinterpret_cast<const sockaddr*>(&g_wakeAddress),
                   sizeof g_wakeAddress) != 0 ||
            ::getsockname(g_wake, reinterpret_cast<sockaddr*>(&g_wakeAddress), &len) != 0)
            return;
        ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    }

    Handle Listen(Endpoint& at, std::string& why) override {
        if (!WinsockStarted()) {
            why = "Winsock did not start";
            return kNone;
        }
        const SOCKET listener = NonBlockingSocket(SOCK_STREAM, IPPROTO_TCP);
        if (listener == INVALID_SOCKET) {
            why = SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
            return kNone;
        }
        // Another program may not take the port from under the simulator.
        BOOL one = TRUE;
        ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                     sizeof one);
        sockaddr_in addr = AddressOf(at);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, SOMAXCONN) != 0) {
            why = SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
            ::closesocket(listener);
            return kNone;
        }
        int len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        at = EndpointOf(addr);
        return static_cast<Handle>(listener);
    }

    // The accepted socket is non-blocking like its listener.
    Handle Accept(Handle listener, Endpoint& peer) override {
        sockaddr_in addr{};
        int len = sizeof addr;
        const SOCKET s = ::accept(Sock(listener), reinterpret_cast<sockaddr*>(&addr), &len);
        if (s == INVALID_SOCKET)
            return kNone;
        peer = EndpointOf(addr);
        return static_cast<Handle>(s);
    }

    Received Receive(Handle socket, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        const int n =
            ::recv(Sock(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Received::Data;
        }
        if (n == 0)
            return Received::Ended;
        const int err = ::WSAGetLastError();
        if (err == WSAEWOULDBLOCK)
            return Received::NoneYet;
        return err == WSAECONNRESET || err == WSAECONNABORTED ? Received::Reset : Received::Failed;
    }

    void SendNoWait(Handle socket, std::string_view bytes) override {
        ::send(Sock(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    }

    void Close(Handle socket) override { ::closesocket(Sock(socket)); }

    Handle JoinGroup(const Endpoint& group, std::uint32_t interfaceAddress,
                     std::string& why) override {
        if (!WinsockStarted()) {
            why = "Winsock did not start";
            return kNone;
        }
        const SOCKET udp = NonBlockingSocket(SOCK_DGRAM, IPPROTO_UDP);
        if (udp == INVALID_SOCKET) {
            why = SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
            return kNone;
        }
        BOOL one = TRUE;
        ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
                     sizeof one);
        const sockaddr_in any = AddressOf({INADDR_ANY, group.port});
        ip_mreq membership{};
        membership.imr_multiaddr.s_addr = ::htonl(group.address);
        membership.imr_interface.s_addr = ::htonl(interfaceAddress);
        if (::bind(udp, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            ::setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                         reinterpret_cast<const char*>(&membership), sizeof membership) != 0 ||
            // Announcements to the group leave from the same interface.
            ::setsockopt(udp, IPPROTO_IP, IP_MULTICAST_IF,
                         reinterpret_cast<const char*>(&membership.imr_interface),
                         sizeof membership.imr_interface) != 0) {
            why = SystemErrorText(static_cast<unsigned long>(::WSAGetLastError()));
            ::closesocket(udp);
            return kNone;
        }
        return static_cast<Handle>(udp);
    }

    bool ReceiveDatagram(Handle socket, std::string& into, std::size_t max,
                         Endpoint& from) override {
        into.resize(max);
        sockaddr_in addr{};
        int len = sizeof addr;
        const int got = ::recvfrom(Sock(socket), into.data(), static_cast<int>(max), 0,
                                   reinterpret_cast<sockaddr*>(&addr), &len);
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
        ::sendto(Sock(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }

    Woken Wait(std::vector<Watch>& watches,
               std::optional<std::chrono::nanoseconds> timeout) override {
        m_fds.clear();
        m_index.clear();
        if (g_wake != INVALID_SOCKET)
            m_fds.push_back({g_wake, POLLRDNORM, 0});
        for (std::size_t i = 0; i < watches.size(); ++i) {
            watches[i].ready = false;
            watches[i].ended = false; // WSAPoll does not tell: reads go on to the end
            if (watches[i].handle == kNone)
                continue;
            m_fds.push_back(
                {Sock(watches[i].handle), static_cast<SHORT>(watches[i].read ? POLLRDNORM : 0), 0});
            m_index.push_back(i);
        }
        int ms = -1; // rounded up, so a deadline is never woken for early
        if (timeout)
            ms = static_cast<int>(std::min<std::int64_t>(
                (std::max<std::int64_t>(0, timeout->count()) + 999999) / 1000000, INT_MAX));
        const int n = ::WSAPoll(m_fds.data(), static_cast<ULONG>(m_fds.size()), ms);
        const std::size_t first = g_wake != INVALID_SOCKET ? 1 : 0;
        if (n > 0)
            for (std::size_t k = first; k < m_fds.size(); ++k) {
                // Only what was asked for. WSAPoll reports POLLHUP as soon as
                // the peer has ended its sending side, which a peer waiting
                // for its answer has done: a socket not read is ready only
                // on an error (a peer that gave up is let go at its deadline).
                Watch& w = watches[m_index[k - first]];
                const SHORT wanted = static_cast<SHORT>(
                    w.read ? POLLRDNORM | POLLHUP | POLLERR | POLLNVAL : POLLERR | POLLNVAL);
                w.ready = (m_fds[k].revents & wanted) != 0;
            }
        Woken woken;
        woken.stop = g_stop;
        return woken;
    }

private:
    std::vector<WSAPOLLFD> m_fds;
    std::vector<std::size_t> m_index;
};

} // namespace

std::unique_ptr<SimNetwork> CreateSystemSimNetwork() {
    return std::make_unique<WindowsSimNetwork>();
}

} // namespace rimbota::sim
