#pragma once

// What the TV simulator needs from the operating system's network, as a small
// interface: listening, accepting, reading without blocking, one wait over
// every socket that also ends on the stop and allow events (SIGINT/SIGTERM
// and SIGUSR1 on Linux, Ctrl+C and Ctrl+Break on Windows), and the SSDP
// socket. One implementation per platform.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota::sim {

using Handle = std::intptr_t;
inline constexpr Handle kNone = -1;

struct Endpoint {
    std::uint32_t address = 0; // host byte order
    std::uint16_t port = 0;
};

// "a.b.c.d:port".
std::string EndpointText(const Endpoint& at);

// Four dotted decimal parts of 0 to 255; nothing for any other text.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);

enum class Received {
    Data,    // got bytes were read
    Ended,   // the peer ended its side
    NoneYet, // nothing more has arrived
    Reset,   // the peer reset the connection
    Failed,
};

struct Watch {
    Handle handle = kNone; // kNone entries are passed over
    // Wait for input; otherwise only for the peer going away, where the
    // system tells that apart from a peer that ended its sending side (not
    // Windows: there only for an error).
    bool read = true;
    bool ready = false; // set by Wait
    // Set by Wait where the system tells: the peer has ended its side, so
    // what is waiting to be read is all that will come.
    bool ended = false;
};

struct Woken {
    bool stop = false;  // the user asked the simulator to end
    bool allow = false; // the user pressed Allow on the TV
};

class SimNetwork {
public:
    virtual ~SimNetwork() = default;

    // Installs the stop and allow events and makes room for many open
    // sockets. Called once, before anything else.
    virtual void Prepare() = 0;

    // A non-blocking listener on at, with the largest backlog the system
    // allows; at.port is filled in when it was 0. kNone, and why, on failure.
    virtual Handle Listen(Endpoint& at, std::string& why) = 0;
    // A waiting connection, non-blocking; kNone when none is waiting.
    virtual Handle Accept(Handle listener, Endpoint& peer) = 0;
    virtual Received Receive(Handle socket, char* buffer, std::size_t size, std::size_t& got) = 0;
    // Sends what the socket takes at once; never waits, never raises a signal.
    virtual void SendNoWait(Handle socket, std::string_view bytes) = 0;
    virtual void Close(Handle socket) = 0;

    // A non-blocking UDP socket on group's port that has joined the
    // multicast group on the interface with address interfaceAddress, and
    // sends to the group from that interface. kNone, and why, on failure.
    virtual Handle JoinGroup(const Endpoint& group, std::uint32_t interfaceAddress,
                             std::string& why) = 0;
    // One datagram; false when none is waiting.
    virtual bool ReceiveDatagram(Handle socket, std::string& into, std::size_t max,
                                 Endpoint& from) = 0;
    virtual void SendDatagram(Handle socket, std::string_view bytes, const Endpoint& to) = 0;

    // Waits until a watched socket is ready, the time-out has passed (never
    // without one), or a stop or allow event came.
    virtual Woken Wait(std::vector<Watch>& watches,
                       std::optional<std::chrono::nanoseconds> timeout) = 0;
};

// This machine's network.
std::unique_ptr<SimNetwork> CreateSystemSimNetwork();

} // namespace rimbota::sim
