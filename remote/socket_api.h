#pragma once

// The socket calls the TCP client makes, as a small interface: the system's
// implementation lives in one file per platform, and tests put a recording
// one in its place (so no test ever dials a real TV address).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

struct Ipv4Endpoint {
    std::uint32_t address = 0; // host byte order
    std::uint16_t port = 0;

    std::string ToString() const;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

// Each call returns 0 on success or the platform's socket error code.
class SocketApi {
public:
    virtual ~SocketApi() = default;

    virtual int OpenStream(SocketHandle& socket) = 0;
    virtual int Connect(SocketHandle socket, const Ipv4Endpoint& to,
                        std::chrono::milliseconds timeout) = 0;
    // One send of the whole buffer; the peer having gone away is an error
    // code, never a signal.
    virtual int Send(SocketHandle socket, std::string_view data) = 0;
    virtual int ShutdownBoth(SocketHandle socket) = 0;
    // Ends the sending direction only: the peer sees the end of the stream
    // and can still answer.
    virtual int ShutdownSend(SocketHandle socket) = 0;
    // Appends what has arrived, at most maxBytes of it, waiting at most wait
    // for the first byte; ended is set when the peer closed its side. 0 also
    // when nothing came in time. Never reads more than maxBytes, however
    // much the peer sends.
    virtual int Receive(SocketHandle socket, std::string& into, std::size_t maxBytes,
                        std::chrono::milliseconds wait, bool& ended) = 0;
    virtual int Close(SocketHandle socket) = 0;
    // The descriptor an event loop can watch for the socket; -1 when there
    // is none to watch (then Receive answers at once).
    virtual int WatchableDescriptor(SocketHandle socket) const = 0;

    // The first IPv4 address of a host name; nothing when it cannot be looked up.
    virtual std::optional<std::uint32_t> LookupHost(const std::string& name) = 0;
    // The port of a service name known to the system, for any protocol.
    virtual std::optional<std::uint16_t> LookupService(const std::string& name) = 0;

    // Error codes the client reports for a destination it will not dial.
    virtual int NoAddressError() const = 0;
    virtual int BadPortError() const = 0;
    // The code Connect gives when its time-out ran out.
    virtual int TimeoutError() const = 0;
    // The platform's words for an error code.
    virtual std::string ErrorText(int code) const = 0;
};

// The operating system's sockets.
std::unique_ptr<SocketApi> CreateSystemSocketApi();

} // namespace rimbota
