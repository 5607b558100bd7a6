/*
 * Opens a WebSocket to a TV, plain or over TLS, waits for the TV to accept or refuse this PC, and
 * then sends text messages on it. Open connects, checks the certificate where there is TLS,
 * upgrades to WebSocket and hands over to AwaitDecision, which reads messages until one settles
 * the matter. Asynchronous steps go through Run, which drives the event loop on the calling thread
 * and enforces the deadline. The stream variant is the shared state: its empty alternative means
 * closed, and Close brings it back there from any point.
 */
#include "base/numbers.h"
#include "base/text.h"
#include "identity/host_system.h"
#include "remote/tv_answer.h"
#include "remote/ws_connection.h"
#include "remote/ws_messages.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <variant>

namespace rimbota {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A TV that says nothing for this long after the channel opened is asking
// its user (it says nothing while it asks).
constexpr milliseconds kSilenceMeansAsking{500};

// The most one message from the TV may be: its answers are small.
constexpr std::size_t kMaxTvMessage = 64 * 1024;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<ssl::stream<beast::tcp_stream>>;

// Two digits a byte, high half first: 0x0A gives "0a".
std::string Hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

// The SHA-256 of the peer's certificate (DER), in hex; empty without one.
std::string PeerFingerprint(SSL* ssl) {
    // The get1 call hands over a reference of our own, which X509_free gives back once the digest
    // is taken.
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    const bool ok = X509_digest(cert, EVP_sha256(), md, &length) == 1;
    X509_free(cert);
    return ok ? Hex(md, length) : std::string();
}

// message_too_big comes from ReadMessage, as Upgrade switches off the stream's own limit.
std::string Words(const beast::error_code& ec) {
    if (ec == net::error::timed_out)
        return "no answer in time";
    if (ec == websocket::error::closed)
        return "the TV closed the channel";
    if (ec == websocket::error::message_too_big)
        return "the TV sent a message over " + std::to_string(kMaxTvMessage / 1024) + " KiB";
    if (ec == net::error::eof || ec == beast::http::error::end_of_stream)
        return "the TV closed the connection";
    return ec.message();
}

// The longest message written without a deadline, on a socket with room.
constexpr std::size_t kWrittenAtOnce = 4096;

// Nothing runs in the background: m_ioc turns only inside Run, so between calls whatever the TV
// sends stays unread in the socket. There is no locking, so calls on one object must not overlap.
class BeastWsConnection final : public WsConnection {
public:
    WsOpened Open(const WsTarget& target, milliseconds connectTimeout, milliseconds decisionWait,
                  const std::function<void()>& onWaiting) override {
        // Drops a channel left from an earlier Open, so that the stream and the TLS context start
        // fresh.
        Close();
        WsOpened result;
        const std::string where = target.host + ":" + std::to_string(target.port);
        const std::optional<std::uint32_t> address = ResolveTvHost(target.host);
        if (!address) {
            // An empty host has no front(); the 'x' stands in for it and leads to the "unknown
            // host" text.
            result.error = IsAsciiDigit(target.host.empty() ? 'x' : target.host.front())
                               ? "'" + target.host + "' is not an IPv4 address"
                               : "unknown host '" + target.host + "'";
            return result;
        }
        const tcp::endpoint endpoint(net::ip::address_v4(*address), target.port);
        // One point in time for connecting, the TLS handshake and the upgrade: of 3000 ms, a
        // connect that takes 1000 leaves 2000 for the other two.
        const Clock::time_point connectBy = Clock::now() + connectTimeout;
        beast::error_code ec;
        if (target.tls) {
            // The stream below is built on this context, so the context has to exist first.
            m_ssl.emplace(ssl::context::tls_client);
            m_ssl->set_verify_mode(ssl::verify_none); // self-signed: pinned instead
            auto& ws = m_stream.emplace<TlsStream>(m_ioc, *m_ssl);
            ec = Run([&](auto done) { beast::get_lowest_layer(ws).async_connect(endpoint, done); },
                     connectBy);
            NoDelay(ws);
            if (!ec)
                ec = Run(
                    [&](auto done) {
                        ws.next_layer().async_handshake(ssl::stream_base::client, done);
                    },
                    connectBy);
            if (ec) {
                result.error = where + ": " + Words(ec);
                Close();
                return result;
            }
            // The handshake must be over before there is a certificate to read. Without a pin any
            // certificate passes, and its fingerprint goes back to the caller in the result.
            result.certificate = PeerFingerprint(ws.next_layer().native_handle());
            // Has to stay ahead of Upgrade, whose request is the first thing the TV gets to read
            // from us. A certificate that could not be read gives "", which does not match a
            // pinned fingerprint either.
            if (target.pinnedCertificate && result.certificate != *target.pinnedCertificate) {
                result.outcome = WsOpened::Outcome::CertificateChanged;
                result.error = where + ": the TV's certificate is not the one it showed before";
                Close();
                return result;
            }
            ec = Upgrade(ws, target, connectBy);
        } else {
            auto& ws = m_stream.emplace<PlainStream>(m_ioc);
            ec = Run([&](auto done) { beast::get_lowest_layer(ws).async_connect(endpoint, done); },
                     connectBy);
            NoDelay(ws);
            if (!ec)
                ec = Upgrade(ws, target, connectBy);
        }
        if (ec) {
            result.error = where + ": " + Words(ec);
            Close();
            return result;
        }
        // From here on a failure is one of the open channel, not of reaching the TV.
        result.connected = true;
        return std::visit(
            [&](auto& ws) -> WsOpened {
                // The visitor must compile for the empty alternative too; it is not taken here, as
                // one of the branches above has put a stream in place.
                if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    return result;
                } else {
                    return AwaitDecision(ws, std::move(result), where, decisionWait, onWaiting);
                }
            },
            m_stream);
    }

    // Short messages on a socket with room are written directly; longer ones, or a socket that is
    // full, go through Run with three seconds to finish. A deadline that passes closes the socket,
    // so the channel cannot be used again until the next Open.
    std::optional<std::string> Send(std::string_view message) override {
        return std::visit(
            [&](auto& ws) -> std::optional<std::string> {
                if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    return std::string("the channel is not open");
                } else {
                    if (PeerGone(ws))
                        return std::string("the TV closed the channel");
                    ws.text(true);
                    beast::error_code ec;
                    // A key's message on a socket that takes it at once: written
                    // now, without the round through the event loop.
                    if (message.size() <= kWrittenAtOnce && Writable(ws))
                        ws.write(net::buffer(message), ec);
                    else
                        ec = Run([&](auto done) { ws.async_write(net::buffer(message), done); },
                                 Clock::now() + milliseconds(3000));
                    if (ec)
                        return Words(ec);
                    return std::nullopt;
                }
            },
            m_stream);
    }

    // Two kinds of false: for a message of 5000 bytes or a full socket failed stays empty and
    // nothing was written, so Send can still carry the message. With failed set, the TV has gone
    // or the write broke.
    bool SendNow(std::string_view message, std::optional<std::string>& failed) override {
        failed.reset();
        return std::visit(
            [&](auto& ws) {
                if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    return false;
                } else {
                    if (PeerGone(ws)) {
                        failed = "the TV closed the channel";
                        return false;
                    }
                    if (message.size() > kWrittenAtOnce || !Writable(ws))
                        return false;
                    ws.text(true);
                    beast::error_code ec;
                    ws.write(net::buffer(message), ec);
                    if (ec)
                        failed = Words(ec);
                    return !ec;
                }
            },
            m_stream);
    }

    void Close() override {
        std::visit(
            [&](auto& ws) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    // is_open holds once the upgrade has succeeded, so a half-made connection
                    // skips the goodbye and just has its socket closed.
                    if (ws.is_open())
                        Run([&](auto done) { ws.async_close(websocket::close_code::normal, done); },
                            Clock::now() + milliseconds(500));
                    beast::error_code ignored;
                    beast::get_lowest_layer(ws).socket().close(ignored);
                }
            },
            m_stream);
        // The stream goes before the context it was built on.
        m_stream.emplace<std::monostate>();
        m_ssl.reset();
        m_buffer.clear();
    }

    ~BeastWsConnection() override {
        try {
            Close();
        } catch (...) { // a goodbye that fails is no matter now
        }
    }

private:
    // Whether the channel is open and its socket has room now.
    template <typename Stream> static bool Writable(Stream& ws) {
        auto& socket = beast::get_lowest_layer(ws).socket();
        if (!ws.is_open() || !socket.is_open())
            return false;
        // A timeout of 0 makes poll report the present state without waiting.
        pollfd p{socket.native_handle(), POLLOUT, 0};
        // Compared for equality: an error or hang-up flag beside POLLOUT counts as no room.
        return ::poll(&p, 1, 0) == 1 && p.revents == POLLOUT;
    }

    // Whether the TV has closed its side (or reset the connection): what is
    // written now would be lost.
    template <typename Stream> static bool PeerGone(Stream& ws) {
        auto& socket = beast::get_lowest_layer(ws).socket();
        // POLLRDHUP has to be asked for; POLLHUP and POLLERR are reported in any case.
        pollfd p{socket.native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    // Runs one asynchronous step until it is done or until the deadline; a
    // step still running then is cancelled and counts as timed out. after,
    // when given, is called once when kSilenceMeansAsking has passed
    // without an end.
    template <typename Start>
    beast::error_code Run(Start start, Clock::time_point deadline,
                          const std::function<void()>* after = nullptr) {
        // Shared with the handler, which may outlive this call when a
        // cancelled step ends late.
        struct Step {
            // A placeholder: result is returned only once done is set, and the handler sets both.
            beast::error_code result = net::error::would_block;
            bool done = false;
        };
        const auto step = std::make_shared<Step>();
        // The trailing pack swallows further arguments such as byte counts, so one handler serves
        // connects, handshakes, reads and writes alike.
        start([step](beast::error_code ec, auto&&...) {
            step->result = ec;
            step->done = true;
        });
        // An io_context that has run out of work counts as stopped, and running it again would
        // return at once without this.
        m_ioc.restart();
        // Without a callback there is nothing to tell, and the loop waits for the deadline in one
        // go.
        bool told = after == nullptr;
        while (!step->done) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                break;
            Clock::time_point until = deadline;
            // With 30 seconds to go, the first round ends after 500 ms, after is called, and the
            // next round runs to the deadline.
            if (!told)
                until = std::min(deadline, now + kSilenceMeansAsking);
            m_ioc.run_until(until);
            // The callback runs on this thread between two rounds, and the time it takes counts
            // towards the deadline.
            if (!step->done && !told && Clock::now() < deadline) {
                told = true;
                (*after)();
            }
            m_ioc.restart();
        }
        if (!step->done) {
            // Closing the socket makes the pending operation end with an error. The loop then runs
            // on so that this happens before returning, because the operation still refers to the
            // caller's buffers and to the stream.
            CancelAll();
            m_ioc.restart();
            m_ioc.run_for(milliseconds(500)); // the cancelled step ends
            return net::error::timed_out;
        }
        return step->result;
    }

    // Closes the socket but leaves the stream object in m_stream, since operations that are ending
    // still use it. Close is what destroys it.
    void CancelAll() {
        std::visit(
            [&](auto& ws) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    beast::error_code ignored;
                    beast::get_lowest_layer(ws).socket().close(ignored);
                }
            },
            m_stream);
    }

    // Each frame goes out at once: small writes are not held back for an
    // acknowledgement (which costs tens of milliseconds a command).
    template <typename Ws> static void NoDelay(Ws& ws) {
        // Setting this also fails after a failed connect; the error that matters is the connect's,
        // which the caller holds.
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
    }

    template <typename Ws>
    beast::error_code Upgrade(Ws& ws, const WsTarget& target, Clock::time_point by) {
        // No limit of its own: ReadMessage gives up past kMaxTvMessage, where a
        // limit here would fail the channel at the frame header.
        ws.read_message_max(0);
        // Has to be set before the handshake, which builds its request with it.
        ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "Rimbota");
        }));
        const std::string host = target.host + ":" + std::to_string(target.port);
        // The display name and the token go into the request target, so over TLS this may only run
        // after the certificate was compared.
        const std::string path = WsChannelTarget(target.displayName, target.token);
        return Run([&](auto done) { ws.async_handshake(host, path, done); }, by);
    }

    // One whole message into m_buffer, read piece by piece so that one over
    // kMaxTvMessage is given up as soon as it passes that.
    template <typename Ws>
    beast::error_code ReadMessage(Ws& ws, Clock::time_point by,
                                  const std::function<void()>* after) {
        // Emptied for each message, so afterwards the buffer holds that message alone.
        m_buffer.clear();
        do {
            const beast::error_code ec =
                Run([&](auto done) { ws.async_read_some(m_buffer, 16 * 1024, done); }, by, after);
            after = nullptr; // told once at most
            if (ec)
                return ec;
            // Checked after every piece of at most 16 KiB, so the buffer does not grow past 64 +
            // 16 = 80 KiB, however long the message claims to be.
            if (m_buffer.size() > kMaxTvMessage)
                return websocket::error::message_too_big;
        } while (!ws.is_message_done());
        return {};
    }

    template <typename Ws>
    WsOpened AwaitDecision(Ws& ws, WsOpened result, const std::string& where, milliseconds wait,
                           const std::function<void()>& onWaiting) {
        // Fixed once for all messages: a TV that keeps sending other events does not extend the
        // wait.
        const Clock::time_point by = Clock::now() + wait;
        bool waitingTold = false;
        // Remembers across messages that the caller was told. An unrelated event after 300 ms
        // starts a new half second, so with silence from then on the call comes at about 800 ms,
        // and not a second time.
        const std::function<void()> waiting = [&] {
            waitingTold = true;
            if (onWaiting)
                onWaiting();
        };
        for (;;) {
            const beast::error_code ec = ReadMessage(ws, by, waitingTold ? nullptr : &waiting);
            // These errors leave outcome at its initial Failed; only running out of time has an
            // outcome of its own, NoDecision.
            if (ec == websocket::error::message_too_big) {
                result.error = where + ": " + Words(ec);
                CancelAll(); // no goodbye to a TV that floods
                Close();
                return result;
            }
            if (ec == net::error::timed_out) {
                result.outcome = WsOpened::Outcome::NoDecision;
                result.error = where + ": the TV decided nothing in time";
                Close();
                return result;
            }
            if (ec) {
                result.error = where + ": " + Words(ec);
                Close();
                return result;
            }
            const std::string message = beast::buffers_to_string(m_buffer.data());
            const TvEvent event = ParseTvEvent(message);
            switch (event.kind) {
            // The one case that returns with the channel open, ready for Send; every other way out
            // closes it first.
            case TvEvent::Kind::Allowed:
                result.outcome = WsOpened::Outcome::Allowed;
                result.token = event.token;
                return result;
            case TvEvent::Kind::Denied:
                result.outcome = WsOpened::Outcome::Denied;
                result.error = where + ": the TV refuses this PC";
                Close();
                return result;
            case TvEvent::Kind::TimedOut:
                result.outcome = WsOpened::Outcome::TimedOut;
                result.error = where + ": the TV's question was not answered";
                Close();
                return result;
            case TvEvent::Kind::Other:
                // Goes on with the for loop and reads the next message under the same deadline.
                continue; // clientConnect and the like
            case TvEvent::Kind::Malformed:
                result.error =
                    where + ": the TV sent what is not its API (" + AnswerHexPrefix(message) + ")";
                Close();
                return result;
            }
        }
    }

    // Declared first and so destroyed last: the streams below are bound to it. In the same way
    // m_ssl stands before m_stream.
    net::io_context m_ioc;
    std::optional<ssl::context> m_ssl;
    std::variant<std::monostate, PlainStream, TlsStream> m_stream;
    beast::flat_buffer m_buffer;
};

} // namespace

std::optional<std::uint32_t> ResolveTvHost(const std::string& host) {
    if (host.empty())
        return std::nullopt;
    if (IsAsciiDigit(host.front()))
        return ParseDottedQuad(host, LeadingZeros::Allowed);
    return FirstIPv4AddressNumber(host);
}

std::unique_ptr<WsConnection> CreateWsConnection() {
    return std::make_unique<BeastWsConnection>();
}

} // namespace rimbota
