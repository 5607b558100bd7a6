#pragma once

// One kept connection to the remote-control channel of a TV of 2016 and
// later, over plain WebSocket or over TLS. Every step has a deadline, and
// nothing is sent to a TLS TV whose certificate is not the one pinned. Once
// the TV allowed this PC, the channel is read for as long as it is open, on
// a thread of the connection's own: the TV's pings are answered, and its
// Close is seen before the next message is written.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

struct WsTarget {
    std::string host; // the TV sender's host rules: digits first means IPv4 only
    // A host that is a name: its address, as the caller looked it up (its
    // sockets' seam). The connection looks no name up itself.
    std::optional<std::uint32_t> address;
    std::uint16_t port = 0;
    bool tls = false;
    std::string displayName;                      // the name the TV shows for this remote
    std::optional<std::string> token;             // the TV's token for this PC, where kept
    std::optional<std::string> pinnedCertificate; // SHA-256 hex, where pinned
};

struct WsOpened {
    enum class Outcome {
        Allowed,            // the TV takes this PC's commands
        Denied,             // the TV refuses this PC
        TimedOut,           // the TV's question was not answered
        NoDecision,         // the TV said nothing by the deadline
        CertificateChanged, // a TLS TV showed another certificate: nothing was sent
        Failed,             // no channel: error says why
    };
    Outcome outcome = Outcome::Failed;
    std::string error;
    std::optional<std::string> token; // with Allowed, a new token the TV gave
    std::string certificate;          // the certificate seen (TLS), SHA-256 hex
    bool connected = false;           // TCP connected (a failure came after)
};

class WsConnection {
public:
    virtual ~WsConnection() = default;

    // Connects (TCP, TLS and the WebSocket upgrade within connectTimeout)
    // and waits up to decisionWait for the TV's first word. onWaiting is
    // called once when the TV has said nothing for half a second: it is asking
    // its user.
    virtual WsOpened Open(const WsTarget& target, std::chrono::milliseconds connectTimeout,
                          std::chrono::milliseconds decisionWait,
                          const std::function<void()>& onWaiting) = 0;

    // Sends one message; nothing, or why it could not be sent. A channel
    // the TV closed (its Close, or the end of its side) takes nothing: that
    // is told here, not found out by the TV.
    virtual std::optional<std::string> Send(std::string_view message) = 0;

    // Sends message only where the channel is open and its socket takes it
    // at once, so that nothing waits on the network: true when it was sent.
    // false when it was not (failed tells whether it was tried and failed,
    // and why).
    virtual bool SendNow(std::string_view message, std::optional<std::string>& failed) {
        (void)message;
        failed.reset();
        return false;
    }

    // Sends message on the open channel and waits up to wait for a message
    // of the TV's that wanted takes: that message; nothing where none came
    // (why says what happened instead).
    virtual std::optional<std::string> Ask(std::string_view message,
                                           const std::function<bool(std::string_view)>& wanted,
                                           std::chrono::milliseconds wait, std::string& why) {
        (void)message;
        (void)wanted;
        (void)wait;
        why = "this channel takes no questions";
        return std::nullopt;
    }

    // GET path from target's host and port over TLS, within timeout, on a
    // connection of its own (an open channel is left as it is): the body of
    // a 200 answer. Nothing is sent where target pins a certificate and the
    // TV shows another. Nothing for any failure (why says what happened).
    virtual std::optional<std::string> HttpsGet(const WsTarget& target, std::string_view path,
                                                std::chrono::milliseconds timeout,
                                                std::string& why) {
        (void)target;
        (void)path;
        (void)timeout;
        why = "no TLS in this build";
        return std::nullopt;
    }

    // Says goodbye and closes; the connection can be opened again after.
    virtual void Close() = 0;

    // Closes as Close does, once the TV has taken what was sent (a TV that
    // reads slowly is waited for while it does): why some of it may not
    // have reached the TV, where that is so.
    virtual std::optional<std::string> Finish() {
        Close();
        return std::nullopt;
    }

    // From any thread: whatever the connection waits for ends at once and
    // fails ("cancelled"), and so does all it is asked from then on. For a
    // program that ends while the TV asks its user.
    virtual void Cancel() {}
};

// The WebSocket and TLS of Boost.Beast and OpenSSL.
std::unique_ptr<WsConnection> CreateWsConnection();

} // namespace rimbota
