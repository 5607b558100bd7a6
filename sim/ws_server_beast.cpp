/*
 * Plays a TV for remote-control programs: a WebSocket channel for keys and texts, its description,
 * apps and volume renderer over HTTP, SSDP answers and waking by a magic packet. ServeWebSocketTv
 * opens the sockets, spawns an Accept loop per listener and runs one io_context on one thread, so
 * the shared Tv needs no locks. A connection passes from Accept to Connection (TLS where the
 * listener has it) to Serve, which answers one request or hands the stream to Channel. Channel
 * settles whether the remote is allowed while ReadChannel's handlers read its messages; the two
 * share a Reading. Keys change the volume in Tv that the renderer reports.
 */
#include "base/numbers.h"
#include "base/text.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "discovery/ssdp.h"
#include "remote/base64.h"
#include "remote/renderer.h"
#include "remote/wake_on_lan.h"
#include "remote/ws_messages.h"
#include "sim/ssdp.h"
#include "sim/ws_server.h"

// GCC 12 at -O2 with the sanitizers takes an empty boost::optional that
// Beast's parser returns for "may be used uninitialized" once inlined: the
// warning is off for Boost's own lines, not for ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#pragma GCC diagnostic pop
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <random>
#include <set>
#include <sys/resource.h>

namespace rimbota::cli {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using net::awaitable;
using net::use_awaitable;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kHandshakeDeadline{5}; // TLS and the request, from the connect
// A longer request head makes the read in Serve fail, which ends the connection with an error
// line.
constexpr std::size_t kMaxRequestHead = 8192;
// Bounds both a message on the channel and the body of an HTTP request, so one peer cannot make
// the simulator buffer without end.
constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr int kBacklog = 4096; // 1,000 remotes at once wait, none is dropped

// The name a TV's own remote shows for it: a self-signed certificate made
// at start, as a TV of 2016 and later has one.
bool UseNewCertificate(ssl::context& context) {
    // A P-256 key is quick to make, so a new one at each start costs little. Both pointers may be
    // null after a failure; the free calls at the end accept that, so there is a single way out.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // X.509 counts versions from zero: 2 stands for v3.
        X509_set_version(cert, 2);
        // A random serial keeps certificates of different runs apart, as they all carry the same
        // issuer name.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device()()));
        // Valid from an hour ago, so that a remote whose clock runs a little behind does not find
        // the certificate not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Rimbota TV simulator"),
                                   -1, -1, 0);
        // Issuer and subject are the same name, which makes it self-signed. The signature covers
        // every field, so X509_sign has to come after the last of them is set.
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0 &&
             SSL_CTX_use_certificate(context.native_handle(), cert) == 1 &&
             SSL_CTX_use_PrivateKey(context.native_handle(), key) == 1;
    }
    // The context holds its own references to both once it has taken them, so the ones made here
    // are released on success as well as on failure.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

// The value of name in target's query, percent-decoded; empty when missing.
std::string Query(std::string_view target, std::string_view name) {
    // Walks the pairs between the & signs and returns the first whose name matches; a pair without
    // = is passed over. The name is compared as it stands, only the value is decoded. A + stays a
    // +, which matters for the remote's name: that is Base64, where + is a digit.
    const std::size_t q = target.find('?');
    std::string_view rest = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        // The last pair has no & after it: dropping all that is left ends the loop.
        rest.remove_prefix(amp == std::string_view::npos ? rest.size() : amp + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos || pair.substr(0, eq) != name)
            continue;
        const std::string_view v = pair.substr(eq + 1);
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The value of a hex digit in either case, or -1, which lets the test below tell an
            // escape from a stray percent sign.
            const auto hex = [](char c) {
                return IsAsciiDigit(c)                                  ? c - '0'
                       : (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') ? AsciiLower(c) - 'a' + 10
                                                                        : -1;
            };
            // With %3D the digits are 3 and 13, so 3 * 16 + 13 = 61, the character =. A percent
            // sign without two hex digits after it is kept as it is, not refused.
            if (v[i] == '%' && i + 2 < v.size() && hex(v[i + 1]) >= 0 && hex(v[i + 2]) >= 0) {
                out.push_back(static_cast<char>(hex(v[i + 1]) * 16 + hex(v[i + 2])));
                i += 2;
            } else {
                out.push_back(v[i]);
            }
        }
        return out;
    }
    return {};
}

// What the TV knows and decides, for every channel.
class Tv {
public:
    // The power state is copied out of the options because waking changes it; everything else is
    // read through the reference, so the options must outlive the Tv.
    Tv(const TvSimOptions& o, net::io_context& ioc)
        : powerState(o.powerState), m_o(o), m_ioc(ioc) {}

    // "on", or "standby" until a magic packet for its MAC comes.
    std::string powerState;
    std::vector<TvApp> apps;

    const TvSimOptions& Options() const { return m_o; }
    std::string_view Protocol() const { return m_o.protocol == SimProtocol::Wss ? "wss" : "ws"; }
    bool Tls() const { return m_o.protocol == SimProtocol::Wss; }

    // Its renderer's volume, which the volume keys move too.
    int volume = 11;
    bool muted = false;
    // Keeps the volume within 0 to 100, the same range SetVolume accepts on the renderer: at 100
    // another KEY_VOLUP changes nothing. Muting leaves the volume as it is, and other keys have no
    // effect here.
    void TakeKey(std::string_view key) {
        if (key == "KEY_VOLUP")
            volume = std::min(100, volume + 1);
        else if (key == "KEY_VOLDOWN")
            volume = std::max(0, volume - 1);
        else if (key == "KEY_MUTE")
            muted = !muted;
    }

    // Tokens live in memory only: after a restart a remote with an old token is asked about again.
    bool KnowsToken(const std::string& token) const { return m_tokens.count(token) != 0; }
    std::string NewToken() {
        // Gives eight digits with no leading zero: the remainder is 0 to 89999999, so the token
        // lies between 10000000 and 99999999. Being digits only, it can go into JSON without
        // escaping.
        std::string token = std::to_string(10000000 + m_random() % 90000000);
        m_tokens.insert(token);
        return token;
    }

    // A question about a remote: it ends allowed (the user pressed Allow, on
    // SIGUSR1 or after --approve-after) or not (after --question-time).
    struct Question {
        explicit Question(net::io_context& ioc) : timer(ioc) {}
        net::steady_timer timer;
        bool allowed = false;
    };
    // Starts a question and returns it to the asker, who waits on its timer and only then reads
    // allowed. The shorter of the two times is used: with --approve-after 2 s and a question time
    // of 30 s the timer runs 2 s and the answer is yes; with no --approve-after, or one not
    // shorter than the question time, it runs the full 30 s and the answer stays no unless SIGUSR1
    // comes first.
    std::shared_ptr<Question> Ask() {
        auto q = std::make_shared<Question>(m_ioc);
        const auto wait = m_o.approveAfter && *m_o.approveAfter < m_o.questionTime
                              ? std::chrono::duration_cast<Clock::duration>(*m_o.approveAfter)
                              : std::chrono::duration_cast<Clock::duration>(m_o.questionTime);
        // The verdict is stored in advance, so it means nothing until the timer has ended.
        q->allowed = m_o.approveAfter && *m_o.approveAfter < m_o.questionTime;
        q->timer.expires_after(wait);
        // Only a weak reference is kept: the channel that asked owns the question.
        m_questions.push_back(q);
        return q;
    }
    // Answers the questions open now; one asked later waits for its own signal. The flag has to be
    // set before cancel, because the cancelled wait looks just like one whose time is up and the
    // asker tells them apart by the flag.
    void AllowEveryQuestion() {
        for (const std::weak_ptr<Question>& w : m_questions)
            if (const std::shared_ptr<Question> q = w.lock()) {
                q->allowed = true;
                q->timer.cancel();
            }
        m_questions.clear();
    }

    // A connection ended: the last one of --count ends the simulator.
    void Ended() {
        // A negative count means no limit. Connection calls this once for each connection, so a
        // plain GET counts as much as a channel: with a count of 2, a description fetch and then
        // one channel end the run.
        if (m_o.count >= 0 && ++m_ended >= m_o.count)
            m_ioc.stop();
    }

private:
    const TvSimOptions& m_o;
    net::io_context& m_ioc;
    std::set<std::string> m_tokens;
    // Weak, so that a question whose channel has gone dies with it; AllowEveryQuestion skips
    // those.
    std::list<std::weak_ptr<Question>> m_questions;
    std::mt19937 m_random{std::random_device()()};
    long m_ended = 0;
};

// Finishes the object and prints it, so w must not be written to afterwards.
void Line(json::ObjectWriter& w) {
    PrintLine(w.Done());
}

// The TV's word on a channel; false when it could not be said. (Every
// operand of a co_await here is a named object: GCC 12 can destroy a
// temporary there twice.)
template <typename Ws>
awaitable<bool> Say(Ws& ws, const std::string& event, const std::string& token) {
    // Builds, for instance, {"event":"ms.channel.connect","data":{"token":"12345678"}}, with an
    // empty data object when there is no token. Neither value is escaped: callers pass fixed event
    // names and tokens made by NewToken.
    std::string message = Concat({"{\"event\":\"", event, "\",\"data\":{"});
    if (!token.empty())
        message += Concat({"\"token\":\"", token, "\""});
    message += "}}";
    ws.text(true);
    // The buffer only points into message, which stays alive in this coroutine's frame until the
    // write is over.
    const auto buffer = net::buffer(message);
    beast::error_code ec;
    auto said = net::redirect_error(use_awaitable, ec);
    co_await ws.async_write(buffer, said);
    co_return !ec;
}

// What a channel's reader knows, shared with its handlers. The channel is
// read from its upgrade to its end, while the TV asks its user too: pings
// get their pongs, and a remote that leaves is seen at once.
struct Reading {
    // The timer serves as an event: set to the end of time it never fires by itself, and cancel()
    // wakes whoever waits on it.
    explicit Reading(const net::any_io_executor& ex) : ended(ex) {
        ended.expires_at(net::steady_timer::time_point::max());
    }
    net::steady_timer ended;                // cancelled when the reading ends
    std::shared_ptr<Tv::Question> question; // cancelled with it: nobody to ask about
    bool allowed = false;                   // messages are commands from here on
    bool done = false;
    beast::error_code error; // why it ended
};

// The apps the simulated TV has, unless --apps names others.
const std::vector<TvApp>& BuiltInApps() {
    static const std::vector<TvApp> apps = {{"3201907018807", "Netflix", 2},
                                            {"111299001912", "YouTube", 2},
                                            {"3201910019365", "Prime Video", 2},
                                            {std::string(kTvBrowserAppId), "Internet", 4}};
    return apps;
}

// Reads the channel until it ends; every message printed as the TV took it.
// In standby, keys and texts are printed but not taken.
template <typename Ws>
void ReadChannel(Ws& ws, beast::flat_buffer& buffer, const std::shared_ptr<Reading>& r,
                 const std::function<void(json::ObjectWriter&)>& line, Tv& tv) {
    // Starts one read and returns; its handler deals with the message and calls ReadChannel again,
    // so at most one read is pending at a time. The handler shares ownership of r but holds ws,
    // buffer and tv by reference, and line refers to locals of Channel: Channel must therefore not
    // return before done is set.
    const bool standby = tv.powerState == "standby";
    buffer.clear();
    ws.async_read(buffer, [&ws, &buffer, r, line, standby, &tv](beast::error_code ec, std::size_t) {
        if (ec) {
            // Any error ends the chain, since no further read is started. State first, then the
            // wake-ups: done and error must be in place when Channel goes on. An open question is
            // cut short too, so Channel need not sit out its time for a remote that has left.
            r->done = true;
            r->error = ec;
            r->ended.cancel();
            if (r->question)
                r->question->timer.cancel();
            return;
        }
        const std::string message = beast::buffers_to_string(buffer.data());
        json::ObjectWriter w;
        line(w);
        // What arrives before the TV has allowed the remote is shown as hex and has no effect; it
        // does not end the channel.
        if (!r->allowed)
            w.Text("error", "not allowed yet").Text("bytes", json::Hex(message));
        else if (const std::optional<WsCommand> c = ParseWsCommand(message)) {
            w.Text(c->isText ? "text" : "key", c->value);
            if (!c->isText && c->cmd != "Click") // a key held down, or let go
                w.Text("cmd", c->cmd);
            // A key held down comes as one command when pressed and a Release when let go. Only
            // the first moves the volume, so holding KEY_VOLUP briefly takes it from 11 to 12,
            // just as one Click does.
            if (standby)
                w.Text("ignored", "standby");
            else if (!c->isText && c->cmd != "Release")
                tv.TakeKey(c->value);
        } else if (const std::optional<WsEmit> e = ParseWsEmit(message)) {
            if (e->event == "ed.installedApp.get") {
                // Answered before the next message is read: one write at a time.
                w.Text("apps", "asked");
                Line(w);
                // The handler below holds the answer too: net::buffer does not copy it, and this
                // function returns long before the write has finished.
                const auto answer = std::make_shared<std::string>(WsInstalledAppsAnswer(tv.apps));
                ws.text(true);
                ws.async_write(net::buffer(*answer), [&ws, &buffer, r, line, &tv,
                                                      answer](beast::error_code, std::size_t) {
                    // The write's own error is not looked at: on a broken connection the next read
                    // fails as well and ends the channel there.
                    ReadChannel(ws, buffer, r, line, tv);
                });
                return;
            }
            if (e->event == "ed.apps.launch") {
                w.Text("launch", e->appId).Text("action_type", e->actionType);
                if (!e->metaTag.empty())
                    w.Text("metaTag", e->metaTag);
            } else {
                w.Text("event", e->event);
            }
        } else
            w.Text("error", "not a remote-control message").Text("bytes", json::Hex(message));
        Line(w);
        ReadChannel(ws, buffer, r, line, tv);
    });
}

// Runs one remote-control channel from upgrade to end, over a plain or a TLS stream. It accepts
// the handshake, starts the reader, settles whether the remote is allowed, tells it so, then waits
// for the reader to finish and prints how the channel ended. The stream belongs to the caller and
// is only referred to by ws.
template <typename Stream, typename Request>
awaitable<void> Channel(Stream& stream, Request& request, beast::flat_buffer& buffer, Tv& tv,
                        const std::string& peer, unsigned short port) {
    websocket::stream<Stream&> ws(stream);
    ws.read_message_max(kMaxMessage);
    // The handshake's deadline bounds the closing handshake too.
    ws.set_option(
        websocket::stream_base::timeout{kHandshakeDeadline, websocket::stream_base::none(), false});
    // The WebSocket stream has timeouts of its own, set just above with no idle limit. Left
    // running, the connect deadline of the TCP stream would cut off a channel after 5 s.
    beast::get_lowest_layer(stream).expires_never();
    // Serve has already read the request, so it is passed in; the handshake does not read another
    // from the stream.
    co_await ws.async_accept(request, use_awaitable);

    const std::string target(request.target());
    // The remote sends its name in Base64, percent-escaped within the query. One that does not
    // decode is shown as empty and the channel goes on.
    const std::string name = Base64Decode(Query(target, "name")).value_or("");
    const std::string token = Query(target, "token");
    const std::string protocol(tv.Protocol());
    // Puts the fields that name the channel at the head of each of its lines. It captures locals
    // of this coroutine by reference, and the reader's handlers hold copies of it, one more reason
    // why this frame must outlast them.
    const std::function<void(json::ObjectWriter&)> line = [&](json::ObjectWriter& w) {
        w.Text("protocol", protocol).Text("peer", peer).Text("name", name);
    };
    auto report = [&](std::string_view outcome) {
        json::ObjectWriter w;
        line(w);
        w.Text("channel", outcome).Text("port", std::to_string(port));
        Line(w);
    };
    // Shared with the handler of the pending read. The reader starts before the question is put,
    // because a remote that hangs up is noticed only while a read is under way.
    const auto reading = std::make_shared<Reading>(ws.get_executor());
    ReadChannel(ws, buffer, reading, line, tv);
    // The channel ends as the TV ends it: its word, then its Close.
    auto refuse = [&](const std::string& event, std::string_view why) -> awaitable<void> {
        const std::string none;
        // If the word cannot be sent the connection is broken, and a Close would not get through
        // either. Otherwise the Close carries the policy error code and the reason, and it also
        // brings the reader to its end.
        if (co_await Say(ws, event, none)) {
            const websocket::close_reason reason(websocket::close_code::policy_error,
                                                 beast::string_view(why.data(), why.size()));
            beast::error_code ignored;
            auto closed = net::redirect_error(use_awaitable, ignored);
            co_await ws.async_close(reason, closed);
        }
    };

    // Auto allows without a question, and Ask decides below. With any other setting both flags
    // stay false, which leads to the denied branch.
    bool allowed = tv.Options().approve == Approve::Auto;
    bool asked = false;
    if (tv.Options().approve == Approve::Ask) {
        // A token counts only over TLS and only if this run gave it out: such a remote is let in
        // without a question. On the plain protocol each new channel is asked about.
        allowed = tv.Tls() && !token.empty() && tv.KnowsToken(token);
        if (!allowed) {
            report("asking");
            asked = true;
            const std::shared_ptr<Tv::Question> q = tv.Ask();
            // Hands the question to the reader, which cancels it when the remote leaves.
            reading->question = q;
            beast::error_code ec;
            auto answered = net::redirect_error(use_awaitable, ec);
            co_await q->timer.async_wait(answered);
            // The wait ends the same way when time is up, when the user allows and when the remote
            // leaves, so ec says nothing useful. The done flag is needed as well: with
            // --approve-after, allowed is true from the start and a remote that left early would
            // otherwise count as allowed.
            allowed = q->allowed && !reading->done;
        }
    }
    // Checked first, since nothing can be said to a remote that is gone.
    if (reading->done) {
        report("left");
    } else if (!allowed && asked) {
        report("timed out");
        co_await refuse("ms.channel.timeOut", "the question timed out");
    } else if (!allowed) {
        report("denied");
        co_await refuse("ms.channel.unauthorized", "not allowed");
    } else {
        report("allowed");
        // Set before the word goes out: the remote may send a key as soon as it has read it, and
        // the reader may handle that key before Say resumes here.
        reading->allowed = true;
        const std::string event = "ms.channel.connect";
        // Over TLS a token this run knows is given back unchanged and any other is replaced by a
        // new one, under Auto too, so the remote can skip the question next time. The plain
        // protocol gives none.
        const std::string given = tv.Tls() ? (tv.KnowsToken(token) ? token : tv.NewToken()) : "";
        // When the word cannot be sent, closing the socket makes the pending read fail; without
        // that the wait below might go on with nobody left to talk to.
        if (!co_await Say(ws, event, given))
            beast::get_lowest_layer(stream).socket().close();
    }
    // The reader's handlers use this frame: it ends after them.
    if (!reading->done) {
        // The test of done above is essential: cancel() wakes only waits already begun, so a wait
        // started after the reader's end would never return. Nothing can slip in between the test
        // and the wait, as handlers run on one thread and there is no suspension in between.
        beast::error_code ignored;
        auto ended = net::redirect_error(use_awaitable, ignored);
        co_await reading->ended.async_wait(ended);
    }
    const beast::error_code& ec = reading->error;
    if (ec == websocket::error::closed) {
        // How the remote said goodbye, not how TLS was torn down after it.
        json::ObjectWriter w;
        line(w);
        w.Text("channel", "closed")
            .Text("code", std::to_string(static_cast<unsigned>(ws.reason().code)))
            .Text("reason", std::string(ws.reason().reason.data(), ws.reason().reason.size()));
        Line(w);
    } else if (ec && ec != net::error::eof && ec != net::error::operation_aborted &&
               ec != beast::http::error::end_of_stream && !reading->question) {
        json::ObjectWriter w;
        line(w);
        w.Text("error", ec.message());
        Line(w);
    }
}

// Answers with the device object plus name, type and uri beside it. The uri is built from the
// request's Host header, so it names the TV by the address the client used; Quote escapes it, as
// it comes from outside. TokenAuthSupport tells a remote whether to expect a token, which is so
// only with TLS.
std::string DeviceInfo(const Tv& tv, const std::string& host) {
    const std::string auth = tv.Tls() ? "true" : "false";
    json::ObjectWriter device;
    device.Text("name", tv.Options().friendlyName)
        .Text("modelName", "UE40KU6000")
        .Text("type", "Samsung SmartTV")
        .Text("wifiMac", tv.Options().wifiMac)
        .Text("TokenAuthSupport", auth)
        .Text("PowerState", tv.powerState);
    // The device object goes in whole: ObjectWriter writes strings only.
    return Concat(
        {"{\"device\":", device.Done(), ",\"name\":", json::Quote(tv.Options().friendlyName),
         ",\"type\":\"Samsung SmartTV\",\"uri\":", json::Quote("http://" + host + "/api/v2/"),
         "}"});
}

// The renderer's description: RenderingControl, controlled at /dmr/control.
std::string RendererDescription(const Tv& tv) {
    // The friendly name comes from the options and may hold & or <, so it is escaped; the other
    // parts are constants.
    return Concat({R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">)"
                   R"(<specVersion><major>1</major><minor>0</minor></specVersion><device>)"
                   R"(<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>)"
                   "<friendlyName>",
                   XmlText(tv.Options().friendlyName), "</friendlyName><UDN>", kSimRendererUuid,
                   "</UDN><serviceList><service><serviceType>", kRenderingControl,
                   "</serviceType><serviceId>urn:upnp-org:serviceId:RenderingControl</serviceId>"
                   "<controlURL>/dmr/control</controlURL><eventSubURL>/dmr/event</eventSubURL>"
                   "<SCPDURL>/dmr/rc.xml</SCPDURL></service></serviceList></device></root>"});
}

// A RenderingControl action, answered; nothing for one it does not take.
std::optional<std::string> RendererAnswer(Tv& tv, std::string_view soapAction,
                                          std::string_view body) {
    // Takes what follows the #: for a header ending in #GetVolume that is GetVolume. Without a #
    // rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken.
    const std::string_view action = soapAction.substr(soapAction.rfind('#') + 1);
    std::string out;
    if (action.substr(0, 9) == "GetVolume")
        out = Concat({"<CurrentVolume>", std::to_string(tv.volume), "</CurrentVolume>"});
    else if (action.substr(0, 7) == "GetMute")
        out = Concat({"<CurrentMute>", tv.muted ? "1" : "0", "</CurrentMute>"});
    else if (action.substr(0, 9) == "SetVolume") {
        // A missing, unreadable or out-of-range level gives no answer and leaves the volume alone:
        // 101 is refused, not cut to 100.
        const std::optional<long> level =
            ParseDecimal(XmlValue(body, "DesiredVolume").value_or(""), 0, 100);
        if (!level)
            return std::nullopt;
        tv.volume = int(*level);
    } else if (action.substr(0, 7) == "SetMute")
        tv.muted = XmlValue(body, "DesiredMute") == "1";
    else
        return std::nullopt;
    // The answer element is named after the action, as SOAP over UPnP has it: SetVolume is
    // answered by an empty SetVolumeResponse, GetVolume by one holding CurrentVolume.
    const std::string name(action.substr(0, action.find('"')));
    return Concat(
        {R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">)"
         "<s:Body><u:",
         name, "Response xmlns:u=\"", kRenderingControl, "\">", out, "</u:", name,
         "Response></s:Body></s:Envelope>"});
}

// What is asked of the TV over HTTP on any of its ports: its description,
// /api/v2/ (GET, and HEAD with the same head), and, where channels are
// taken, the remote-control channel. The plain port beside a TLS one takes
// none: no channel, and so no token, goes in the clear.
template <typename Stream>
awaitable<void> Serve(Stream& stream, Tv& tv, const std::string& peer, bool channels,
                      unsigned short port) {
    // Handles exactly one request: each answer asks for the connection to be closed, and the
    // stream goes when the caller returns. Errors are thrown and reach Connection, which reports
    // them.
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxRequestHead);
    parser.body_limit(kMaxMessage);
    co_await http::async_read(stream, buffer, parser, use_awaitable);
    http::request<http::string_body> request = parser.release();
    const std::string target(request.target());
    // Paths are compared without their query. Channel gets the whole request, since the remote's
    // name and token are in that query.
    const std::string path = target.substr(0, target.find('?'));
    // An upgrade on a port without channels falls through to the ordinary answers below.
    if (channels && websocket::is_upgrade(request) && path == kWsChannelPath) {
        co_await Channel(stream, request, buffer, tv, peer, port);
        co_return;
    }
    // HEAD takes the same branches as GET and has its body built too, so that Content-Length comes
    // out the same; only the sending differs.
    const bool head = request.method() == http::verb::head;
    const bool read = head || request.method() == http::verb::get;
    http::response<http::string_body> response;
    response.version(11);
    response.keep_alive(false);
    if (read && path == kWsDeviceInfoPath) {
        response.result(http::status::ok);
        response.set(http::field::content_type, "application/json");
        response.body() = DeviceInfo(tv, std::string(request[http::field::host]));
    } else if (read && path == "/dmr") {
        response.result(http::status::ok);
        response.set(http::field::content_type, "text/xml");
        response.body() = RendererDescription(tv);
    } else if (request.method() == http::verb::post && path == "/dmr/control") {
        std::string action(request["SOAPACTION"]);
        // UPnP clients send this header in quotes. They go, so that the action's name can be used
        // in the answer and in the printed line.
        std::erase(action, '"');
        const std::optional<std::string> answer = RendererAnswer(tv, action, request.body());
        // An action the renderer does not take gives a 500 with an empty body.
        response.result(answer ? http::status::ok : http::status::internal_server_error);
        response.set(http::field::content_type, "text/xml; charset=\"utf-8\"");
        response.body() = answer.value_or("");
        json::ObjectWriter w;
        w.Text("peer", peer).Text("renderer", action.substr(action.rfind('#') + 1));
        // Printed after the action has run, so the line shows the resulting state; for a refused
        // action that is the old one.
        w.Text("volume", std::to_string(tv.volume)).Bool("muted", tv.muted);
        PrintLine(w.Done());
    } else if (path.rfind("/api/v2/applications/", 0) == 0) {
        // The apps over REST: GET its state, POST runs it, DELETE closes it.
        const std::string id = path.substr(std::strlen("/api/v2/applications/"));
        const auto& apps = tv.apps;
        const auto app =
            std::find_if(apps.begin(), apps.end(), [&](const TvApp& a) { return a.id == id; });
        response.set(http::field::content_type, "application/json");
        if (app == apps.end()) {
            response.result(http::status::not_found);
            response.body() = R"({"code":404,"message":"not found"})";
        } else {
            // No app is ever really running here, so the state says false whatever was launched
            // before. A request to launch or close is just printed, with the same body as a GET in
            // reply.
            response.result(http::status::ok);
            response.body() = json::ObjectWriter()
                                  .Text("id", app->id)
                                  .Text("name", app->name)
                                  .Bool("running", false)
                                  .Bool("visible", false)
                                  .Done();
            if (!read) {
                json::ObjectWriter w;
                w.Text("peer", peer)
                    .Text(request.method() == http::verb::delete_ ? "close" : "launch", app->id)
                    .Text("via", "rest");
                PrintLine(w.Done());
            }
        }
    } else if (read && path.rfind("/ws/apps/", 0) == 0) {
        // DIAL: an app's state, as the description's Application-URL points here.
        response.result(http::status::ok);
        response.set(http::field::content_type, "text/xml");
        response.body() = Concat(
            {R"(<?xml version="1.0"?><service xmlns="urn:dial-multiscreen-org:schemas:dial">)"
             "<name>",
             XmlText(path.substr(9)),
             "</name><options allowStop=\"true\"/><state>stopped</state></service>"});
    } else if (read && path == "/description.xml") {
        response.result(http::status::ok);
        response.set(http::field::content_type, "text/xml");
        response.set("Application-URL",
                     Concat({"http://", std::string(request[http::field::host]), "/ws/apps/"}));
        response.body() = DeviceDescriptionXml(tv.Options().friendlyName, ssdp::kDialDeviceType,
                                               "UE40KU6000", ssdp::kDialSearchTarget);
    } else if (!read && (path == kWsDeviceInfoPath || path == "/description.xml")) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, "GET, HEAD");
        response.set(http::field::content_type, "text/plain");
        response.body() = "method not allowed\r\n";
    } else {
        response.result(http::status::not_found);
        response.set(http::field::content_type, "text/plain");
        response.body() = "not found\r\n";
    }
    // Sets Content-Length from the body, so it must follow the last change to the body.
    response.prepare_payload();
    if (head) { // its head alone, with the body's length
        http::response_serializer<http::string_body> writer(response);
        co_await http::async_write_header(stream, writer, use_awaitable);
        co_return;
    }
    co_await http::async_write(stream, response, use_awaitable);
}

// Owns the socket for the whole life of the connection: it is moved into the coroutine's frame,
// then into the stream. A null tls means plain HTTP; channels is passed on to Serve.
awaitable<void> Connection(tcp::socket socket, Tv& tv, ssl::context* tls, bool channels) {
    beast::error_code ignored;
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    const unsigned short port = socket.local_endpoint(ignored).port();
    const std::string peer = remote.address().to_string() + ":" + std::to_string(remote.port());
    socket.set_option(tcp::no_delay(true), ignored); // as a TV answers: at once
    try {
        beast::tcp_stream stream(std::move(socket));
        // One deadline for the TLS handshake, the request and its answer together, so a silent
        // peer cannot hold a descriptor for long. Channel lifts it.
        stream.expires_after(kHandshakeDeadline);
        if (tls) {
            beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), *tls);
            co_await secure.async_handshake(ssl::stream_base::server, use_awaitable);
            co_await Serve(secure, tv, peer, channels, port);
        } else {
            co_await Serve(stream, tv, peer, channels, port);
        }
    } catch (const boost::system::system_error& e) {
        const boost::system::error_code& ec = e.code();
        // These are the usual ways for a peer to leave and are not worth a line. Others, such as a
        // failed TLS handshake or the deadline passing, are printed.
        if (ec != websocket::error::closed && ec != net::error::eof &&
            ec != beast::http::error::end_of_stream && ec != net::error::operation_aborted) {
            json::ObjectWriter w;
            w.Text("protocol", tv.Protocol()).Text("peer", peer).Text("error", ec.message());
            Line(w);
        }
    }
    // Outside the try block, so that a connection that failed counts towards --count as well.
    tv.Ended();
}

// Runs until the io_context stops. Each connection becomes a coroutine of its own, so a remote
// waiting for its answer does not keep the next one from being accepted.
awaitable<void> Accept(tcp::acceptor& acceptor, Tv& tv, ssl::context* tls, bool channels) {
    net::steady_timer pause(acceptor.get_executor());
    for (;;) {
        beast::error_code ec;
        auto into = net::redirect_error(use_awaitable, ec);
        tcp::socket socket = co_await acceptor.async_accept(into);
        if (ec) {
            // Out of descriptors, say: the rest wait in the backlog a moment.
            pause.expires_after(std::chrono::milliseconds(50));
            auto wait = net::redirect_error(use_awaitable, ec);
            co_await pause.async_wait(wait);
            continue;
        }
        net::co_spawn(acceptor.get_executor(), Connection(std::move(socket), tv, tls, channels),
                      net::detached);
    }
}

// Sends datagram to to after wait.
awaitable<void> SendLater(net::ip::udp::socket& from, std::string datagram,
                          net::ip::udp::endpoint to, std::chrono::milliseconds wait) {
    // Takes the datagram and the endpoint by value: it runs detached, and the loop that spawned it
    // has gone on to other searches by the time the wait is over. A failed send is dropped, as UDP
    // promises no delivery anyway.
    net::steady_timer timer(from.get_executor());
    timer.expires_after(wait);
    beast::error_code ignored;
    auto waited = net::redirect_error(use_awaitable, ignored);
    co_await timer.async_wait(waited);
    auto out = net::buffer(datagram);
    auto sent = net::redirect_error(use_awaitable, ignored);
    co_await from.async_send_to(out, to, sent);
}

// Answers the searches that reach the group on the listening interface, or
// this address alone, from a socket of that address, for each of devices,
// pointing them at its description.
awaitable<void> AnswerSearches(net::ip::udp::socket& group, net::ip::udp::socket& answers,
                               std::vector<SsdpDevice> devices) {
    // One byte more than the largest datagram allowed, so that a longer one arrives with a length
    // above the limit instead of looking like one that just fits.
    std::string datagram(ssdp::kMaxDatagram + 1, '\0');
    std::minstd_rand random(std::random_device{}());
    for (;;) {
        net::ip::udp::endpoint from;
        auto buffer = net::buffer(datagram);
        const std::size_t got = co_await group.async_receive_from(buffer, from, use_awaitable);
        // Only the first got bytes belong to this datagram; behind them there may be remains of an
        // earlier, longer one.
        const std::optional<ssdp::Search> search =
            ssdp::ParseSearch(std::string_view(datagram).substr(0, got));
        if (!search)
            continue;
        for (const SsdpDevice& device : devices) {
            // Drawn once per device and search, so all answers of a device go out after the same
            // wait while its neighbour may have another. The waiting is done in SendLater, so the
            // next search is read at once.
            const std::chrono::milliseconds wait = device.AnswerDelay(*search, random);
            for (std::string& answer : device.AnswersTo(*search))
                net::co_spawn(answers.get_executor(),
                              SendLater(answers, std::move(answer), from, wait), net::detached);
        }
    }
}

// Says each of datagrams to the group, at once.
void Announce(net::ip::udp::socket& from, const std::vector<std::string>& datagrams) {
    const net::ip::udp::endpoint group(net::ip::make_address_v4(std::string(ssdp::kGroup)),
                                       ssdp::kPort);
    // Sends without suspending, so the datagrams have been handed to the system when this returns;
    // the goodbye at shutdown relies on that. A failure with one does not hold back the rest.
    for (const std::string& d : datagrams) {
        beast::error_code ignored;
        from.send_to(net::buffer(d), group, 0, ignored);
    }
}

// In standby: a Wake-on-LAN packet for its MAC (UDP 9, to its address or
// broadcast) turns the TV on.
awaitable<void> WaitForWake(net::ip::udp::socket& socket, Tv& tv) {
    // Without a readable MAC there is no packet to wait for, and the TV stays in standby.
    const std::optional<MacAddress> mac = ParseMacAddress(tv.Options().wifiMac);
    if (!mac)
        co_return;
    const std::string magic = MagicPacket(*mac);
    std::string datagram(1024, '\0');
    // Ends with the first matching packet: nothing here puts the TV back into standby.
    while (tv.powerState == "standby") {
        net::ip::udp::endpoint from;
        auto buffer = net::buffer(datagram);
        const std::size_t got = co_await socket.async_receive_from(buffer, from, use_awaitable);
        // The magic sequence may stand anywhere in the payload, so it is searched for, not
        // compared with the whole datagram.
        if (std::string_view(datagram).substr(0, got).find(magic) == std::string_view::npos)
            continue;
        tv.powerState = "on";
        json::ObjectWriter w;
        w.Text("peer", from.address().to_string()).Text("wake", MacText(*mac)).Text("power", "on");
        PrintLine(w.Done());
    }
}

// A listener on at; the reason when there is none.
std::optional<std::string> ListenOn(tcp::acceptor& acceptor, const tcp::endpoint& at) {
    // Each step runs only if those before it succeeded, so ec still holds the first failure when
    // the message is made. Reusing the address must be set before bind; it lets the simulator
    // restart while old connections on the port are still winding down.
    beast::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(at, ec);
    if (!ec)
        acceptor.listen(kBacklog, ec);
    if (ec)
        return "cannot listen on " + at.address().to_string() + ":" + std::to_string(at.port()) +
               ": " + ec.message();
    return std::nullopt;
}

} // namespace

// Checks the options and opens every socket before the loop runs, so a bad file or a port in use
// ends the program with its reason at once. All that the coroutines refer to (the TV, sockets, TLS
// context and devices) is a local here and is used by them while run() goes on.
int ServeWebSocketTv(const TvSimOptions& o, std::uint32_t address) {
    // Every remote is served at once: as many descriptors as the system lets.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If that fails the simulator
    // goes on with what it has, and Accept copes with running out.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    net::io_context ioc(1);
    Tv tv(o, ioc);
    tv.apps = BuiltInApps();
    if (o.appsFile) {
        std::string text;
        std::FILE* file = std::fopen(o.appsFile->c_str(), "rb");
        if (file) {
            char chunk[4096];
            // Reads in chunks of 4096 bytes and stops at 1 MiB, so a wrong path to something huge
            // or endless does not fill the memory.
            for (std::size_t n;
                 (n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20);)
                text.append(chunk, n);
            std::fclose(file);
        }
        const std::optional<std::vector<TvApp>> apps = file ? ParseAppList(text) : std::nullopt;
        if (!apps) {
            PrintError("rimbota-tvsim: --apps " + *o.appsFile +
                       (file ? ": not a JSON array of apps\n" : ": cannot be read\n"));
            return exit_status::kUsage;
        }
        tv.apps = *apps;
    }
    std::optional<ssl::context> tls;
    if (tv.Tls()) {
        tls.emplace(ssl::context::tls_server);
        try {
            // Either option turns the self-made certificate off. A file that cannot be loaded
            // throws and is reported as a usage error, unlike a failure to make a certificate.
            if (o.certFile || o.keyFile) {
                tls->use_certificate_chain_file(o.certFile.value_or(""));
                tls->use_private_key_file(o.keyFile.value_or(""), ssl::context::pem);
            } else if (!UseNewCertificate(*tls)) {
                PrintError("rimbota-tvsim: cannot make a certificate\n");
                return exit_status::kCannotListen;
            }
        } catch (const boost::system::system_error& e) {
            PrintError(std::string("rimbota-tvsim: the certificate or key: ") + e.what() + '\n');
            return exit_status::kUsage;
        }
    }
    const net::ip::address_v4 ip(address);
    tcp::acceptor acceptor(ioc);
    if (std::optional<std::string> why =
            ListenOn(acceptor, tcp::endpoint(ip, static_cast<unsigned short>(o.Port())))) {
        PrintError("rimbota-tvsim: " + *why + '\n');
        return exit_status::kCannotListen;
    }
    // Asked back from the socket rather than taken from the options: for port 0 the system picks
    // one, and this is where it becomes known.
    const tcp::endpoint bound = acceptor.local_endpoint();
    PrintError(Concat({"rimbota-tvsim: listening on ", bound.address().to_string(), ":",
                       std::to_string(bound.port()), " (", tv.Protocol(), ")\n"}));
    // The plain port beside the TLS one.
    tcp::acceptor info(ioc);
    // Where the description is served over plain HTTP: the main port without TLS, else the second
    // listener. SSDP hands out an http address, so with TLS and SSDP together that listener is
    // always opened, on 8001 if no port was named.
    tcp::endpoint plain = bound;
    const std::optional<int> infoPort = o.infoPort ? o.infoPort
                                        : o.ssdp   ? std::optional<int>(8001)
                                                   : std::nullopt;
    if (tv.Tls() && infoPort) {
        if (std::optional<std::string> why =
                ListenOn(info, tcp::endpoint(ip, static_cast<unsigned short>(*infoPort)))) {
            PrintError("rimbota-tvsim: " + *why + '\n');
            return exit_status::kCannotListen;
        }
        plain = info.local_endpoint();
        PrintError(Concat({"rimbota-tvsim: listening on ", plain.address().to_string(), ":",
                           std::to_string(plain.port()), " (http, /api/v2/)\n"}));
    }
    // Its UPnP renderer, for the volume.
    tcp::acceptor renderer(ioc);
    // A port given by option wins; SSDP alone brings the renderer up on its usual port, so that
    // what is announced can be reached. With neither there is no renderer.
    const std::optional<int> rendererPort = o.rendererPort ? o.rendererPort
                                            : o.ssdp       ? std::optional<int>(kRendererPort)
                                                           : std::nullopt;
    if (rendererPort) {
        if (std::optional<std::string> why =
                ListenOn(renderer, tcp::endpoint(ip, static_cast<unsigned short>(*rendererPort)))) {
            PrintError("rimbota-tvsim: " + *why + '\n');
            return exit_status::kCannotListen;
        }
        const tcp::endpoint at = renderer.local_endpoint();
        PrintError(Concat({"rimbota-tvsim: listening on ", at.address().to_string(), ":",
                           std::to_string(at.port()), " (renderer, /dmr)\n"}));
    }
    // Woken from standby by a magic packet.
    net::ip::udp::socket wakeSocket(ioc);
    // Failing here is not fatal: binding a port as low as 9 may need privileges, so the reason is
    // printed and the TV serves on in standby.
    if (tv.powerState == "standby") {
        beast::error_code ec;
        wakeSocket.open(net::ip::udp::v4(), ec);
        if (!ec)
            wakeSocket.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec)
            wakeSocket.bind(net::ip::udp::endpoint(net::ip::address_v4::any(), 9), ec);
        if (ec)
            PrintError("rimbota-tvsim: no waking from standby: UDP 9: " + ec.message() + '\n');
        else
            net::co_spawn(ioc, WaitForWake(wakeSocket, tv), net::detached);
    }
    net::ip::udp::socket group(ioc);
    net::ip::udp::socket answers(ioc);
    std::vector<SsdpDevice> devices;
    // Uses two sockets: group receives on the SSDP port and answers sends from the TV's own
    // address on a free port. The group socket is bound to any address, as multicast is not
    // addressed to the TV's own; joining the group on ip picks the interface. Any failure here
    // ends the start, unlike that of the wake socket.
    if (o.ssdp) {
        const net::ip::address_v4 groupAddress =
            net::ip::make_address_v4(std::string(ssdp::kGroup));
        beast::error_code ec;
        group.open(net::ip::udp::v4(), ec);
        if (!ec)
            group.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec)
            group.bind(net::ip::udp::endpoint(net::ip::address_v4::any(), ssdp::kPort), ec);
        if (!ec)
            group.set_option(net::ip::multicast::join_group(groupAddress, ip), ec);
        if (!ec)
            answers.open(net::ip::udp::v4(), ec);
        if (!ec)
            answers.bind(net::ip::udp::endpoint(ip, 0), ec);
        if (!ec)
            answers.set_option(net::ip::multicast::outbound_interface(ip), ec);
        if (ec) {
            PrintError("rimbota-tvsim: cannot answer searches: SSDP on " + ip.to_string() + ": " +
                       ec.message() + '\n');
            return exit_status::kCannotListen;
        }
        const std::string location = Concat({"http://", plain.address().to_string(), ":",
                                             std::to_string(plain.port()), "/description.xml"});
        PrintError("rimbota-tvsim: answering SSDP searches; description at " + location + '\n');
        devices.push_back({std::string(ssdp::kDialDeviceType), std::string(ssdp::kDialSearchTarget),
                           location, o.ssdpAtOnce, std::string(kSimUuid)});
        // Its renderer, as TVs announce theirs: a root device of its own.
        if (rendererPort)
            devices.push_back({std::string(ssdp::kMediaRendererTarget),
                               std::string(kRenderingControl),
                               Concat({"http://", ip.to_string(), ":",
                                       std::to_string(renderer.local_endpoint().port()), "/dmr"}),
                               o.ssdpAtOnce, std::string(kSimRendererUuid)});
        // The listeners are open by now, so a client that follows an announcement at once waits in
        // the backlog until the loop runs. The devices are copied into AnswerSearches, and the
        // list here is kept for the goodbye.
        for (const SsdpDevice& device : devices)
            Announce(answers, device.Alive());
        net::co_spawn(ioc, AnswerSearches(group, answers, devices), net::detached);
    }

    net::signal_set stop(ioc, SIGINT, SIGTERM);
    // The goodbyes are sent before stop(), which drops whatever is still pending.
    stop.async_wait([&](const beast::error_code&, int) {
        for (const SsdpDevice& device : devices)
            Announce(answers, device.Byebye());
        ioc.stop();
    });
    net::signal_set allow(ioc, SIGUSR1);
    // A wait on a signal set fires once, so the handler starts the next one itself. It is a named
    // std::function because it has to pass itself on, and it must live as long as the loop runs.
    std::function<void(const beast::error_code&, int)> onAllow = [&](const beast::error_code& e,
                                                                     int) {
        if (e)
            return;
        // Starting the next wait comes after this, so each SIGUSR1 answers the questions open at
        // that moment.
        tv.AllowEveryQuestion();
        allow.async_wait(onAllow);
    };
    allow.async_wait(onAllow);
    // Only the main port takes channels. The info and renderer ports are plain HTTP and are given
    // false, whatever the protocol of the main one.
    net::co_spawn(ioc, Accept(acceptor, tv, tls ? &*tls : nullptr, true), net::detached);
    if (info.is_open())
        net::co_spawn(ioc, Accept(info, tv, nullptr, false), net::detached);
    if (rendererPort)
        net::co_spawn(ioc, Accept(renderer, tv, nullptr, false), net::detached);
    // The accept loops and signal waits always leave work pending, so this returns only after
    // stop(), called on SIGINT or SIGTERM or by the last connection of --count.
    ioc.run();
    return exit_status::kOk;
}

} // namespace rimbota::cli
