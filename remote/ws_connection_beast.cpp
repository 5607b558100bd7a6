#include "base/numbers.h"
#include "base/text.h"
#include "remote/tv_answer.h"
#include "remote/ws_connection.h"
#include "remote/ws_messages.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <variant>
#include <vector>

// Built twice: with TLS (both kinds of channel), and as the plain channel
// alone (RIMBOTA_WS_PLAIN_ONLY), for a program that must not load OpenSSL
// to talk to a TV on its plain port.
#ifndef RIMBOTA_WS_PLAIN_ONLY
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

namespace rimbota {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The socket under a channel, counting the writes under way on it (the
// stream's own: a pong, the answer to the TV's Close, what TLS sends while
// it reads). While none is, nothing is half written below the channel, and
// a message may be written at once, without the asynchronous machinery.
template <typename Handler> struct CountedWrite {
    Handler handler;
    int* underWay;
    void operator()(beast::error_code ec, std::size_t written) {
        --*underWay;
        handler(ec, written);
    }
};

class CountedSocket : public tcp::socket {
public:
    using tcp::socket::socket;
    template <typename Buffers, typename Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        ++m_underWay;
        return tcp::socket::async_write_some(
            buffers,
            CountedWrite<std::decay_t<Handler>>{std::forward<Handler>(handler), &m_underWay});
    }
    int WritesUnderWay() const { return m_underWay; }

private:
    int m_underWay = 0;
};

// Closing the plain channel's socket, as for any TCP socket (the name is
// the WebSocket stream's, found by argument lookup).
template <typename Handler>
void async_teardown(beast::role_type role, CountedSocket& socket, Handler&& handler) {
    websocket::async_teardown(role, static_cast<tcp::socket&>(socket),
                              std::forward<Handler>(handler));
}

} // namespace
} // namespace rimbota

// The counted write runs where, and with the memory, its handler would.
template <typename Handler, typename Executor>
struct boost::asio::associated_executor<rimbota::CountedWrite<Handler>, Executor> {
    using type = associated_executor_t<Handler, Executor>;
    static type get(const rimbota::CountedWrite<Handler>& h,
                    const Executor& e = Executor()) noexcept {
        return get_associated_executor(h.handler, e);
    }
};
template <typename Handler, typename Allocator>
struct boost::asio::associated_allocator<rimbota::CountedWrite<Handler>, Allocator> {
    using type = associated_allocator_t<Handler, Allocator>;
    static type get(const rimbota::CountedWrite<Handler>& h,
                    const Allocator& a = Allocator()) noexcept {
        return get_associated_allocator(h.handler, a);
    }
};

namespace rimbota {
namespace {

// A TV that says nothing for this long after the channel opened is asking
// its user (it says nothing while it asks).
constexpr milliseconds kSilenceMeansAsking{500};

// The most one message from the TV may be: its answers are small.
constexpr std::size_t kMaxTvMessage = 64 * 1024;

using PlainStream = websocket::stream<CountedSocket>;

#ifndef RIMBOTA_WS_PLAIN_ONLY
namespace ssl = net::ssl;
using TlsStream = websocket::stream<ssl::stream<CountedSocket>>;
using Streams = std::variant<std::monostate, PlainStream, TlsStream>;
using TlsContext = std::optional<ssl::context>;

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
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    const bool ok = X509_digest(cert, EVP_sha256(), md, &length) == 1;
    X509_free(cert);
    return ok ? Hex(md, length) : std::string();
}
#else
using Streams = std::variant<std::monostate, PlainStream>;
struct TlsContext {
    void reset() {}
};
#endif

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

// What the TV said with its Close: its code, and its reason where it gave one.
std::string CloseWords(const websocket::close_reason& reason) {
    std::string words = "the TV closed the channel";
    if (reason.code == websocket::close_code::none)
        return words;
    words += " (" + std::to_string(static_cast<unsigned>(reason.code));
    if (!reason.reason.empty())
        words += ": " + Printable(std::string_view(reason.reason).substr(0, 123));
    return words + ")";
}

// The longest message written from a caller that must not wait: a socket
// with room takes it at once.
constexpr std::size_t kWrittenAtOnce = 4096;

// How long a message may take to go out, and the goodbye.
constexpr milliseconds kWriteWait{3000};
constexpr milliseconds kGoodbyeWait{500};
// A goodbye with bytes still queued for the TV waits this long for it to
// take more, and again each time it does, up to kGoodbyeAtMost.
constexpr milliseconds kGoodbyeWhileTaking{2000};
constexpr milliseconds kGoodbyeAtMost{30'000};

// Nothing is waited for longer than this at a stretch: a Cancel is seen
// within it.
constexpr milliseconds kCancelSlice{100};
// How many ready handlers a step runs before it waits with a time-out.
constexpr int kReadyHandlers = 8;

// The words a header of the TV's gets in an error: printable, and short.
std::string HeaderText(std::string_view value) {
    return Printable(value.substr(0, 80));
}

// Where target is: its address by the TV sender's host rules (a name as
// the caller looked it up), and its port; nothing, and why, where the host
// gives no address.
std::optional<tcp::endpoint> EndpointOf(const WsTarget& target, std::string& why) {
    std::optional<std::uint32_t> address = target.address;
    if (!address && !target.host.empty() && IsAsciiDigit(target.host.front()))
        address = ParseDottedQuad(target.host, LeadingZeros::Allowed);
    if (!address || *address == 0) {
        why = IsAsciiDigit(target.host.empty() ? 'x' : target.host.front())
                  ? "'" + target.host + "' is not an IPv4 address"
                  : "unknown host '" + target.host + "'";
        return std::nullopt;
    }
    return tcp::endpoint(net::ip::address_v4(*address), target.port);
}

class BeastWsConnection final : public WsConnection {
public:
    WsOpened Open(const WsTarget& target, milliseconds connectTimeout, milliseconds decisionWait,
                  const std::function<void()>& onWaiting) override {
        Close();
        WsOpened result;
        if (m_cancelled) {
            result.error = "cancelled";
            return result;
        }
        const std::string where = target.host + ":" + std::to_string(target.port);
        const std::optional<tcp::endpoint> endpoint = EndpointOf(target, result.error);
        if (!endpoint)
            return result;
        const Clock::time_point connectBy = Clock::now() + connectTimeout;
        beast::error_code ec;
        std::string failure; // why the upgrade failed, where TCP connected
        if (target.tls) {
#ifndef RIMBOTA_WS_PLAIN_ONLY
            m_ssl.emplace(ssl::context::tls_client);
            m_ssl->set_verify_mode(ssl::verify_none); // self-signed: pinned instead
            // Once open, a write never has to read first: a message may be
            // written at once beside the read that is always pending.
            SSL_CTX_set_options(m_ssl->native_handle(), SSL_OP_NO_RENEGOTIATION);
            auto& ws = m_stream.emplace<TlsStream>(m_ioc, *m_ssl);
            ec = Run([&](auto done) { beast::get_lowest_layer(ws).async_connect(*endpoint, done); },
                     connectBy);
            NoDelay(ws);
            result.connected = !ec;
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
            result.certificate = PeerFingerprint(ws.next_layer().native_handle());
            if (target.pinnedCertificate && result.certificate != *target.pinnedCertificate) {
                result.outcome = WsOpened::Outcome::CertificateChanged;
                result.error = where + ": the TV's certificate is not the one it showed before";
                Close();
                return result;
            }
            failure = Upgrade(ws, target, connectBy);
#else
            result.error = where + ": this build of the channel has no TLS";
            return result;
#endif
        } else {
            auto& ws = m_stream.emplace<PlainStream>(m_ioc);
            ec = Run([&](auto done) { beast::get_lowest_layer(ws).async_connect(*endpoint, done); },
                     connectBy);
            NoDelay(ws);
            result.connected = !ec;
            failure = ec ? Words(ec) : Upgrade(ws, target, connectBy);
        }
        if (!failure.empty()) {
            result.error = where + ": " + failure;
            Close();
            return result;
        }
        return std::visit(
            [&](auto& ws) -> WsOpened {
                if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    return result;
                } else {
                    WsOpened opened =
                        AwaitDecision(ws, std::move(result), where, decisionWait, onWaiting);
                    if (opened.outcome == WsOpened::Outcome::Allowed && !m_cancelled)
                        StartReading(ws);
                    return opened;
                }
            },
            m_stream);
    }

    std::optional<std::string> Send(std::string_view message) override {
        return SendSeen(message, std::nullopt);
    }

    bool SendNow(std::string_view message, std::optional<std::string>& failed) override {
        failed.reset();
        if (!m_reader.joinable())
            return false;
        // One look at the socket: room for the message, and whether the TV
        // sent anything first.
        pollfd p{m_fd, POLLOUT | POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0 || message.size() > kWrittenAtOnce)
            return false;
        failed = SendSeen(message, p.revents);
        return !failed;
    }

    std::optional<std::string> Ask(std::string_view message,
                                   const std::function<bool(std::string_view)>& wanted,
                                   milliseconds wait, std::string& why) override {
        if (!m_reader.joinable()) {
            why = "the channel is not open";
            return std::nullopt;
        }
        {
            std::lock_guard lock(m_use);
            m_wanted = wanted;
            m_answer.reset();
        }
        if (std::optional<std::string> failed = SendSeen(message, std::nullopt)) {
            std::lock_guard lock(m_use);
            m_wanted = nullptr;
            why = *failed;
            return std::nullopt;
        }
        // The reader takes the TV's messages and tells when the one came.
        const Clock::time_point deadline = Clock::now() + wait;
        std::unique_lock lock(m_use);
        while (!m_answer && !m_gone && !m_cancelled && Clock::now() < deadline)
            m_answered.wait_until(lock, std::min(deadline, Clock::now() + kCancelSlice));
        m_wanted = nullptr;
        if (m_answer)
            return std::exchange(m_answer, std::nullopt);
        why = m_gone        ? *m_gone
              : m_cancelled ? std::string("cancelled")
                            : "the TV did not answer within " + DurationText(wait);
        return std::nullopt;
    }

#ifndef RIMBOTA_WS_PLAIN_ONLY
    std::optional<std::string> HttpsGet(const WsTarget& target, std::string_view path,
                                        milliseconds timeout, std::string& why) override {
        const std::string where = target.host + ":" + std::to_string(target.port);
        if (m_cancelled) {
            why = "cancelled";
            return std::nullopt;
        }
        const std::optional<tcp::endpoint> endpoint = EndpointOf(target, why);
        if (!endpoint)
            return std::nullopt;
        // Its own io_context: the channel's may be in use on the reader's thread.
        net::io_context ioc;
        ssl::context context(ssl::context::tls_client);
        context.set_verify_mode(ssl::verify_none); // self-signed: pinned instead
        ssl::stream<beast::tcp_stream> stream(ioc, context);
        beast::get_lowest_layer(stream).expires_after(timeout);
        beast::error_code ec;
        // Each step runs in slices: a Cancel from another thread ends it.
        const auto step = [&](auto start) {
            ec = net::error::would_block;
            start([&](beast::error_code e, auto&&...) { ec = e; });
            ioc.restart();
            while (ec == net::error::would_block && !m_cancelled && !ioc.stopped())
                ioc.run_for(kCancelSlice);
            if (ec == net::error::would_block) {
                beast::error_code ignored;
                beast::get_lowest_layer(stream).socket().close(ignored);
                ioc.restart();
                ioc.run(); // the step ends, aborted
                ec = net::error::operation_aborted;
            }
            return !ec;
        };
        if (!step([&](auto done) {
                beast::get_lowest_layer(stream).async_connect(*endpoint, done);
            }) ||
            !step([&](auto done) { stream.async_handshake(ssl::stream_base::client, done); })) {
            why = m_cancelled                   ? std::string("cancelled")
                  : ec == beast::error::timeout ? where + ": no answer in time"
                                                : where + ": " + Words(ec);
            return std::nullopt;
        }
        if (target.pinnedCertificate &&
            PeerFingerprint(stream.native_handle()) != *target.pinnedCertificate) {
            why = where + ": the TV's certificate is not the one it showed before";
            return std::nullopt;
        }
        beast::http::request<beast::http::empty_body> request(beast::http::verb::get, path, 11);
        request.set(beast::http::field::host, where);
        request.set(beast::http::field::user_agent, "Rimbota");
        beast::flat_buffer buffer;
        beast::http::response_parser<beast::http::string_body> parser;
        parser.body_limit(kMaxTvMessage);
        if (!step([&](auto done) { beast::http::async_write(stream, request, done); }) ||
            !step([&](auto done) { beast::http::async_read(stream, buffer, parser, done); })) {
            why = m_cancelled                   ? std::string("cancelled")
                  : ec == beast::error::timeout ? where + ": no answer in time"
                                                : where + ": " + Words(ec);
            return std::nullopt;
        }
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
        if (parser.get().result() != beast::http::status::ok) {
            why = where + ": HTTP " + std::to_string(parser.get().result_int());
            return std::nullopt;
        }
        return std::move(parser.get().body());
    }
#endif

    void Close() override {
        (void)Finish();
    }

    std::optional<std::string> Finish() override {
        StopReading();
        std::optional<std::string> lost;
        std::visit(
            [&](auto& ws) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    if (ws.is_open() && !m_gone && !m_cancelled)
                        lost = Goodbye(ws);
                    beast::error_code ignored;
                    beast::get_lowest_layer(ws).close(ignored);
                    // What was still pending ends now, before the stream goes.
                    m_ioc.restart();
                    m_ioc.poll();
                }
            },
            m_stream);
        m_stream.emplace<std::monostate>();
        m_ssl.reset();
        m_buffer.clear();
        m_gone.reset();
        return lost;
    }

    void Cancel() override {
        m_cancelled = true;
        m_ioc.stop();
        Wake();
    }

    ~BeastWsConnection() override {
        try {
            Close();
        } catch (...) { // a goodbye that fails is no matter now
        }
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

private:
    // Send, where seen is what a poll of the socket just found (nothing:
    // it is looked at here).
    std::optional<std::string> SendSeen(std::string_view message, std::optional<short> seen) {
        std::unique_lock lock(m_use, std::defer_lock);
        if (m_reader.joinable())
            lock.lock();
        return std::visit(
            [&](auto& ws) -> std::optional<std::string> {
                if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    return std::string("the channel is not open");
                } else {
                    if (m_cancelled)
                        return std::string("cancelled");
                    if (m_gone)
                        return m_gone;
                    const bool roomSeen = seen && (*seen & POLLOUT) != 0;
                    if (!seen && m_reader.joinable()) {
                        // The reader watches the socket: what it saw come
                        // and has not yet taken.
                        seen = m_theTvSent ? POLLIN : 0;
                    } else if (!seen) {
                        pollfd p{static_cast<int>(beast::get_lowest_layer(ws).native_handle()),
                                 POLLIN | POLLRDHUP, 0};
                        seen = ::poll(&p, 1, 0) == 1 ? p.revents : 0;
                    }
                    // What the TV sent first is taken first: its Close, where
                    // it sent one, stops the message.
                    if ((*seen & POLLIN) != 0 && m_reader.joinable()) {
                        m_ioc.restart();
                        m_ioc.poll();
                        if (m_gone)
                            return m_gone;
                    } else if ((*seen & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                        // The TV ended its side: what is written now is lost.
                        return std::string("the TV closed the connection");
                    }
                    ws.text(true);
                    beast::error_code ec;
                    if (WritableAtOnce(ws, message.size(), roomSeen))
                        ws.write(net::buffer(message), ec);
                    else
                        ec = Run([&](auto done) { ws.async_write(net::buffer(message), done); },
                                 Clock::now() + kWriteWait);
                    if (ec)
                        return m_gone ? *m_gone : m_cancelled ? "cancelled" : Words(ec);
                    return std::nullopt;
                }
            },
            m_stream);
    }

    // The Close, and the TV's answer to it, which comes after everything
    // sent before it. A TV that reads slowly is waited for while it takes
    // what was sent (up to kGoodbyeAtMost): closing the socket with bytes
    // still queued would drop them. What it did not take is said. With
    // nothing queued, the wait is kGoodbyeWait, as for any goodbye.
    template <typename Ws> std::optional<std::string> Goodbye(Ws& ws) {
        const int fd = static_cast<int>(beast::get_lowest_layer(ws).native_handle());
        std::size_t queued = QueuedBytes(fd);
        const Clock::time_point now = Clock::now();
        const Headway headway{[&] {
                                  const std::size_t left = QueuedBytes(fd);
                                  const bool took = left < queued;
                                  queued = left;
                                  return took;
                              },
                              kGoodbyeWhileTaking, now + kGoodbyeAtMost};
        const beast::error_code ec =
            Run([&](auto done) { ws.async_close(websocket::close_code::normal, done); },
                now + (queued > 0 ? kGoodbyeWhileTaking : kGoodbyeWait), nullptr, &headway);
        // queued: as last seen before a wait that ran out closed the socket.
        if (!ec || m_cancelled || queued == 0)
            return std::nullopt;
        return Concat({"the TV did not take the last commands: ", std::to_string(queued),
                       " bytes had not reached it when the channel closed"});
    }

    // What the socket still holds of what was written: not yet sent, or not
    // yet acknowledged by the TV.
    static std::size_t QueuedBytes(int fd) {
        int n = 0;
        return ::ioctl(fd, SIOCOUTQ, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // Whether a message of size bytes can be written at once, as one write
    // that does not wait: nothing else is being written on the socket (see
    // CountedSocket), the message is small and the socket has room for it
    // now (roomSeen: a poll just said so; a socket that polls writable has
    // a third of its buffer free at least). Else it goes the asynchronous
    // way, which waits with a deadline and can be cancelled.
    template <typename Ws> static bool WritableAtOnce(Ws& ws, std::size_t size, bool roomSeen) {
        CountedSocket& socket = beast::get_lowest_layer(ws);
        if (size > kWrittenAtOnce || socket.WritesUnderWay() != 0)
            return false;
        if (roomSeen)
            return true;
        pollfd p{static_cast<int>(socket.native_handle()), POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && p.revents == POLLOUT;
    }

    void Wake() {
        if (m_wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        }
    }

    // From here on the channel is read for as long as it is open, with one
    // read always pending: a thread of the connection's own waits until the
    // TV sends something, then lets the read take it under m_use (Beast
    // answers pings there). A caller's write takes m_use too and runs on
    // the caller's own thread: no hand-over between threads for a key.
    template <typename Ws> void StartReading(Ws& ws) {
        ws.read_message_max(kMaxTvMessage);
        m_fd = static_cast<int>(beast::get_lowest_layer(ws).native_handle());
        m_gone.reset();
        m_buffer.clear();
        if (m_wake[0] < 0 && ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
        char drained[16];
        while (m_wake[0] >= 0 && ::read(m_wake[0], drained, sizeof drained) > 0) {
        }
        ReadNext(ws);
        m_reader = std::thread([this] { ReadWhileOpen(); });
    }

    void StopReading() {
        if (!m_reader.joinable())
            return;
        m_stopReading = true;
        Wake();
        m_reader.join();
        m_stopReading = false;
    }

    // The reader's thread.
    void ReadWhileOpen() {
        for (;;) {
            bool gone = false;
            {
                std::lock_guard lock(m_use);
                gone = m_gone.has_value();
            }
            pollfd p[2] = {{gone ? -1 : m_fd, POLLIN | POLLRDHUP, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (m_stopReading || m_cancelled || p[1].revents != 0)
                return;
            if (p[0].revents == 0)
                continue;
            m_theTvSent = true; // a writer meanwhile takes it first
            std::size_t ran = 0;
            {
                std::lock_guard lock(m_use);
                m_theTvSent = false;
                m_ioc.restart();
                ran = m_ioc.poll();
            }
            if (ran == 0) // the read waits on something else (a write under way)
                std::this_thread::sleep_for(milliseconds(2));
        }
    }

    // Under m_use (or before the reader starts).
    template <typename Ws> void ReadNext(Ws& ws) {
        ws.async_read(m_buffer, [this, &ws](beast::error_code ec, std::size_t) {
            if (!ec) {
                // What the TV says while keys go (other remotes coming and
                // going, and the like) needs no answer, unless it is what
                // a question waits for.
                if (m_wanted) {
                    std::string text = beast::buffers_to_string(m_buffer.data());
                    if (m_wanted(text)) {
                        m_answer = std::move(text);
                        m_wanted = nullptr;
                        m_answered.notify_all();
                    }
                }
                m_buffer.consume(m_buffer.size());
                ReadNext(ws);
                return;
            }
            m_gone = ec == websocket::error::closed ? CloseWords(ws.reason()) : Words(ec);
            m_answered.notify_all();
        });
    }

    // Each frame goes out at once: small writes are not held back for an
    // acknowledgement (which costs tens of milliseconds a command).
    template <typename Ws> static void NoDelay(Ws& ws) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).set_option(tcp::no_delay(true), ignored);
    }

    // A step that may go on past its deadline while it makes headway: each
    // time progressed says so, the deadline moves to window from then, up
    // to atMost.
    struct Headway {
        std::function<bool()> progressed;
        milliseconds window;
        Clock::time_point atMost;
    };

    // Runs one asynchronous step on the calling thread until it is done or
    // until the deadline; a step still running then is cancelled and counts
    // as timed out. after, when given, is called once when
    // kSilenceMeansAsking has passed without an end; headway, when given,
    // moves the deadline on while the step makes headway.
    template <typename Start>
    beast::error_code Run(Start start, Clock::time_point deadline,
                          const std::function<void()>* after = nullptr,
                          const Headway* headway = nullptr) {
        // Shared with the handler, which may outlive this call when a
        // cancelled step ends late; the last one's is used again where no
        // handler holds it any more (a key after a key).
        std::shared_ptr<Step> step = std::move(m_spareStep);
        if (step && step.use_count() == 1)
            *step = Step{};
        else
            step = std::make_shared<Step>();
        start([step](beast::error_code ec, auto&&...) {
            step->result = ec;
            step->done = true;
        });
        m_ioc.restart();
        // What is done at once (a write the socket takes) ends here, with
        // no clock read and no timed wait.
        for (int i = 0; i < kReadyHandlers && !step->done && !m_cancelled; ++i)
            if (m_ioc.poll_one() == 0)
                break;
        if (step->done) {
            const beast::error_code result = step->result;
            m_spareStep = std::move(step);
            return result;
        }
        if (m_ioc.stopped())
            m_ioc.restart();
        const Clock::time_point tellAt = Clock::now() + kSilenceMeansAsking;
        bool told = after == nullptr;
        while (!step->done && !m_cancelled) {
            const Clock::time_point now = Clock::now();
            if (headway && headway->progressed())
                deadline = std::min(headway->atMost, now + headway->window);
            if (now >= deadline)
                break;
            if (!told && now >= tellAt) {
                told = true;
                (*after)();
                continue;
            }
            Clock::time_point until = std::min(deadline, now + kCancelSlice);
            if (!told)
                until = std::min(until, tellAt);
            // One handler at a time: the channel's read stays pending, and
            // this step ends as soon as its own handler has run.
            m_ioc.run_one_until(until);
            if (m_ioc.stopped())
                m_ioc.restart();
        }
        if (!step->done) {
            CancelAll();
            m_ioc.restart();
            m_ioc.run_for(m_cancelled ? milliseconds(50) : kGoodbyeWait); // the step ends
            return m_cancelled ? net::error::operation_aborted : net::error::timed_out;
        }
        const beast::error_code result = step->result;
        m_spareStep = std::move(step);
        return result;
    }

    void CancelAll() {
        std::visit(
            [&](auto& ws) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                    beast::error_code ignored;
                    beast::get_lowest_layer(ws).close(ignored);
                }
            },
            m_stream);
    }

    // The WebSocket upgrade; why it failed, or nothing. A TV that answers
    // with an HTTP status is told by it; one that names an extension or a
    // subprotocol this program did not offer is refused (RFC 6455, 4.1).
    template <typename Ws>
    std::string Upgrade(Ws& ws, const WsTarget& target, Clock::time_point by) {
        // No limit of its own: ReadMessage gives up past kMaxTvMessage, where a
        // limit here would fail the channel at the frame header.
        ws.read_message_max(0);
        ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "Rimbota");
        }));
        const std::string host = target.host + ":" + std::to_string(target.port);
        const std::string path = WsChannelTarget(target.displayName, target.token);
        websocket::response_type response;
        const beast::error_code ec =
            Run([&](auto done) { ws.async_handshake(response, host, path, done); }, by);
        const unsigned status = response.result_int();
        if (ec && status != 0 && status != 101)
            return "the TV answered the channel's upgrade with HTTP " + std::to_string(status) +
                   (response.reason().empty() ? std::string()
                                              : " " + HeaderText(response.reason()));
        if (ec)
            return Words(ec);
        for (const auto field : {beast::http::field::sec_websocket_extensions,
                                 beast::http::field::sec_websocket_protocol}) {
            const auto found = response.find(field);
            if (found != response.end())
                return std::string("the TV's upgrade names ") +
                       (field == beast::http::field::sec_websocket_protocol ? "a subprotocol"
                                                                            : "an extension") +
                       " this program did not offer (" + HeaderText(found->value()) + ")";
        }
        return {};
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
        const Clock::time_point by = Clock::now() + wait;
        bool waitingTold = false;
        const std::function<void()> waiting = [&] {
            waitingTold = true;
            if (onWaiting)
                onWaiting();
        };
        for (;;) {
            const beast::error_code ec = ReadMessage(ws, by, waitingTold ? nullptr : &waiting);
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
                result.error = where + ": " +
                               (ec == websocket::error::closed ? CloseWords(ws.reason())
                                : m_cancelled                  ? std::string("cancelled")
                                                               : Words(ec));
                Close();
                return result;
            }
            const std::string message = beast::buffers_to_string(m_buffer.data());
            const TvEvent event = ParseTvEvent(message);
            switch (event.kind) {
            case TvEvent::Kind::Allowed:
                result.outcome = WsOpened::Outcome::Allowed;
                result.token = event.token;
                return result;
            case TvEvent::Kind::Denied:
                result.outcome = WsOpened::Outcome::Denied;
                result.error = where + ": the TV refuses this PC";
                if (!event.message.empty())
                    result.error += " (it said: " + Printable(event.message) + ")";
                Close();
                return result;
            case TvEvent::Kind::TimedOut:
                result.outcome = WsOpened::Outcome::TimedOut;
                result.error = where + ": the TV's question was not answered";
                Close();
                return result;
            case TvEvent::Kind::Other:
                continue; // clientConnect and the like
            case TvEvent::Kind::Malformed:
                result.error =
                    where + ": the TV sent what is not its API (" + AnswerHexPrefix(message) + ")";
                Close();
                return result;
            }
        }
    }

    net::io_context m_ioc;
    TlsContext m_ssl;
    Streams m_stream;
    beast::flat_buffer m_buffer;
    std::atomic<bool> m_cancelled{false};
    // While the channel is read: the thread that waits for the TV, the one
    // lock on the stream and its io_context, and why the TV's side ended.
    std::mutex m_use;
    // What Ask waits for: a test of the TV's messages, and the one it passed.
    std::function<bool(std::string_view)> m_wanted;
    std::optional<std::string> m_answer;
    std::condition_variable m_answered;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_theTvSent{false}; // the reader saw the TV's bytes, not yet taken
    // One asynchronous step's end, as Run waits for it.
    struct Step {
        beast::error_code result = net::error::would_block;
        bool done = false;
    };
    std::shared_ptr<Step> m_spareStep;
    int m_wake[2] = {-1, -1}; // a pipe that ends the reader's wait
    int m_fd = -1;
    std::optional<std::string> m_gone;
};

} // namespace

std::unique_ptr<WsConnection> CreateWsConnection() {
    return std::make_unique<BeastWsConnection>();
}

} // namespace rimbota
