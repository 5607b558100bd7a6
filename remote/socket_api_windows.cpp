/*
 * Carries out the client's socket calls with Winsock and turns each outcome into 0 or a WSA error
 * code. The object keeps no state; what lasts between calls is the socket's own blocking mode and
 * send time-out. Connect and Receive switch the socket to non-blocking for a while and back to
 * blocking, which Send relies on. Waiting is done with select(), whose time-out comes from
 * TimevalOf.
 */
#include "remote/socket_api.h"

#include "base/system_text_windows.h"
#include "base/winsock_windows.h"
#include "identity/host_system.h"

#include <algorithm>
#include <windows.h>

namespace rimbota {
namespace {

// SocketHandle is signed and SOCKET unsigned, but the bits are the same: kNoSocket (-1) turns into
// INVALID_SOCKET.
SOCKET Sock(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock keeps its error apart from errno, and a later call may replace it, so ask at once.
// WSAEINVAL stands in for 0, which would read as success.
int LastError() {
    const int code = ::WSAGetLastError();
    return code != 0 ? code : WSAEINVAL;
}

bool SetBlocking(SOCKET socket, bool blocking) {
    // The flag asks for non-blocking mode, so it is the reverse of the parameter.
    u_long nonBlocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, kNonBlockingIo, &nonBlocking) == 0;
}

// Whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us. A negative wait
// becomes zero, which makes select() look once and return at once.
timeval TimevalOf(std::chrono::milliseconds wait) {
    const long long ms = wait.count() < 0 ? 0 : wait.count();
    return {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

class WindowsSocketApi final : public SocketApi {
public:
    int OpenStream(SocketHandle& socket) override {
        if (!WinsockStarted())
            return WSASYSNOTREADY;
        // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket and holding
        // the connection open.
        const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                      WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET)
            return LastError();
        socket = static_cast<SocketHandle>(s);
        return 0;
    }

    // Winsock does not bound a blocking connect by the send time-out, so the
    // connect runs non-blocking under select() for the time-out; the send
    // time-out then bounds the send.
    int Connect(SocketHandle socket, const Ipv4Endpoint& to,
                std::chrono::milliseconds timeout) override {
        const SOCKET s = Sock(socket);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = ::htons(to.port);
        addr.sin_addr.s_addr = ::htonl(to.address);
        if (!SetBlocking(s, false))
            return LastError();
        if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            // WSAEWOULDBLOCK is the normal reply of a non-blocking connect and means that it is
            // under way. Other codes are immediate failures.
            const int err = ::WSAGetLastError();
            if (err != WSAEWOULDBLOCK)
                return err;
            fd_set writable;
            // Winsock reports a failed connect in the exception set, not as writable. Without this
            // second set a refusal would go unnoticed until the time-out ran out.
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval tv = TimevalOf(timeout);
            // The first argument is ignored by Winsock and is there only for the sake of the
            // Berkeley signature.
            const int n = ::select(0, nullptr, &writable, &failed, &tv);
            if (n == SOCKET_ERROR)
                return LastError();
            if (n == 0)
                return WSAETIMEDOUT;
            // The sets only say that the attempt has ended; the reason for a failure has to be
            // fetched from the socket.
            int soError = 0;
            int len = sizeof soError;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
                return LastError();
            if (soError != 0)
                return soError;
            // The attempt ended without an error code and without the socket being writable. It
            // must still not pass for a connection, so a refusal is reported.
            if (!FD_ISSET(s, &writable))
                return WSAECONNREFUSED;
        }
        if (!SetBlocking(s, true))
            return LastError();
        // Winsock takes this option as a DWORD of milliseconds, not as a timeval. Zero means no
        // limit.
        const DWORD ms = static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count());
        if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms),
                         sizeof ms) != 0)
            return LastError();
        return 0;
    }

    int Send(SocketHandle socket, std::string_view data) override {
        // send() counts in int, so the data goes out in chunks of at most 1 << 30 bytes, and the
        // part taken is cut off the front before the next round. Empty data makes no call and
        // succeeds.
        while (!data.empty()) {
            const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30));
            const int n = ::send(Sock(socket), data.data(), chunk, 0);
            if (n == SOCKET_ERROR)
                return LastError();
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return 0;
    }

    int ShutdownBoth(SocketHandle socket) override {
        return ::shutdown(Sock(socket), SD_BOTH) == 0 ? 0 : LastError();
    }

    int ShutdownSend(SocketHandle socket) override {
        return ::shutdown(Sock(socket), SD_SEND) == 0 ? 0 : LastError();
    }

    int Receive(SocketHandle socket, std::string& into, std::size_t maxBytes,
                std::chrono::milliseconds wait, bool& ended) override {
        const SOCKET s = Sock(socket);
        ended = false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval tv = TimevalOf(wait);
        const int n = ::select(0, &readable, nullptr, nullptr, &tv);
        if (n == SOCKET_ERROR)
            return LastError();
        if (n == 0)
            return 0;
        // Winsock has no per-call MSG_DONTWAIT, so the whole socket becomes non-blocking for the
        // loop below. Otherwise recv() would hang once the data on hand was used up.
        if (!SetBlocking(s, false))
            return LastError();
        int result = 0;
        char buffer[4096];
        for (std::size_t room = maxBytes; room > 0;) {
            const int got = ::recv(s, buffer, static_cast<int>(std::min(room, sizeof buffer)), 0);
            if (got > 0) {
                room -= static_cast<std::size_t>(got);
                into.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            // room is above 0 here, so a count of 0 is the peer's end of stream. WSAEWOULDBLOCK
            // merely means that no more is on hand and leaves the result at 0.
            if (got == 0)
                ended = true;
            else if (::WSAGetLastError() != WSAEWOULDBLOCK)
                result = LastError();
            break;
        }
        // The loop leaves by break, not return, so that blocking mode is restored after an error
        // too. The error code was saved in result before this call could replace it.
        SetBlocking(s, true);
        return result;
    }

    int WatchableDescriptor(SocketHandle socket) const override { return static_cast<int>(socket); }

    int Close(SocketHandle socket) override {
        return ::closesocket(Sock(socket)) == 0 ? 0 : LastError();
    }

    std::optional<std::uint32_t> LookupHost(const std::string& name) override {
        return FirstIPv4AddressNumber(name);
    }

    std::optional<std::uint16_t> LookupService(const std::string& name) override {
        if (!WinsockStarted())
            return std::nullopt;
        // The entry belongs to Winsock and may be overwritten by the thread's next such lookup, so
        // the port is copied out at once, converted from network byte order.
        const servent* found = ::getservbyname(name.c_str(), nullptr);
        if (!found)
            return std::nullopt;
        return ::ntohs(static_cast<u_short>(found->s_port));
    }

    int NoAddressError() const override { return WSAEADDRNOTAVAIL; }
    int BadPortError() const override { return WSAEINVAL; }
    int TimeoutError() const override { return WSAETIMEDOUT; }

    std::string ErrorText(int code) const override {
        return SystemErrorText(static_cast<unsigned long>(code));
    }
};

} // namespace

std::unique_ptr<SocketApi> CreateSystemSocketApi() {
    return std::make_unique<WindowsSocketApi>();
}

} // namespace rimbota
