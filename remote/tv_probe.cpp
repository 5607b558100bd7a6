/*
 * Finds out what a TV is by fetching its device description and turning the reply into a
 * TvDeviceInfo. TvInfoPlaces lists the ports to try, AskTvInfo walks that list under one deadline,
 * and the first description that parses ends the search. Plain ports go through ProbeTvInfo, which
 * hands the growing answer to HttpOkBody after new bytes arrive; TLS ports go through a
 * WsConnection that does its own HTTP. An optional stop flag, set from another thread, cuts the
 * work short.
 */
#include "remote/tv_probe.h"

#include "base/numbers.h"
#include "base/text.h"
#include "remote/tv_address.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace rimbota {
namespace {

using Clock = std::chrono::steady_clock;
// How often a GET over TLS looks whether it is to stop.
constexpr std::chrono::milliseconds kStopLook{20};

// The value of header name in head, trimmed; nothing when absent.
std::optional<std::string_view> Header(std::string_view head, std::string_view name) {
    // The search starts at the first line break, so the status line is never taken for a header.
    // The last header has no break after it: end is then npos, which ends the loop.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameAsciiName(line.substr(0, colon), name))
            return TrimBlanks(line.substr(colon + 1));
        at = end;
    }
    return std::nullopt;
}

// Joins the chunks up to the one of size 0 and reads nothing after that: "4\r\nabcd\r\n0\r\n"
// gives "abcd". A body that breaks off earlier gives nothing, which makes ProbeTvInfo read on and
// try again with more bytes.
std::optional<std::string> Unchunk(std::string_view body) {
    std::string out;
    for (;;) {
        const std::size_t eol = body.find("\r\n");
        if (eol == std::string_view::npos)
            return std::nullopt;
        std::string_view size = body.substr(0, eol);
        // A chunk extension after ';' is cut off: "1A;x" leaves "1A", which reads as 1 * 16 + 10 =
        // 26 bytes.
        size = size.substr(0, size.find(';'));
        std::size_t n = 0;
        if (size.empty() || size.size() > 8)
            return std::nullopt;
        for (char c : size) {
            const int d = IsAsciiDigit(c)          ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
            if (d < 0)
                return std::nullopt;
            n = n * 16 + std::size_t(d);
        }
        body.remove_prefix(eol + 2);
        if (n == 0)
            return out;
        if (body.size() < n + 2)
            return std::nullopt;
        out.append(body.substr(0, n));
        body.remove_prefix(n + 2);
    }
}

} // namespace

std::optional<std::string> HttpOkBody(std::string_view answer) {
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = answer.substr(0, headEnd);
    const std::string_view status = head.substr(0, head.find("\r\n"));
    // "HTTP/1.1 200" is 12 characters long, so index 12 must be a space or past the end: a bare
    // 200 without a reason passes, 2001 does not.
    if (!(status.rfind("HTTP/1.1 200", 0) == 0 || status.rfind("HTTP/1.0 200", 0) == 0) ||
        (status.size() > 12 && status[12] != ' '))
        return std::nullopt;
    std::string_view body = answer.substr(headEnd + 4);
    if (const auto coding = Header(head, "Transfer-Encoding");
        coding && SameAsciiName(*coding, "chunked"))
        return Unchunk(body);
    if (const auto length = Header(head, "Content-Length")) {
        // A length over kMaxTvInfo is refused, and so is a body still shorter than its length;
        // bytes beyond the length are dropped.
        const std::optional<long> n = ParseDecimal(*length, 0, long(kMaxTvInfo));
        if (!n || body.size() < std::size_t(*n))
            return std::nullopt;
        body = body.substr(0, std::size_t(*n));
    }
    return std::string(body);
}

std::optional<TvDeviceInfo> ProbeTvInfo(SocketApi& sockets, const std::string& host,
                                        std::uint16_t port, std::chrono::milliseconds timeout,
                                        const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop && stop->load(); };
    if (stopped())
        return std::nullopt;
    const std::optional<std::uint32_t> address = ResolveTvAddress(sockets, host);
    if (!address)
        return std::nullopt;
    const Clock::time_point deadline = Clock::now() + timeout;
    auto left = [&] { return TimeLeft(deadline); };
    SocketHandle s = kNoSocket;
    if (sockets.OpenStream(s) != 0)
        return std::nullopt;
    std::string answer;
    bool whole = false;
    if (sockets.Connect(s, {*address, port}, left()) == 0 &&
        sockets.Send(s, Concat({"GET /api/v2/ HTTP/1.1\r\nHost: ", host, ":", std::to_string(port),
                                "\r\nAccept: application/json\r\nConnection: close\r\n\r\n"})) ==
            0) {
        while (answer.size() < kMaxTvInfo && left().count() > 0 && !stopped()) {
            bool ended = false;
            const std::size_t before = answer.size();
            // Asks for no more than the size cap still allows and for one slice at most, so that
            // the loop gets back to look at stop and the deadline.
            if (sockets.Receive(s, answer, kMaxTvInfo - answer.size(),
                                std::min(left(), kTvInfoSlice), ended) != 0)
                break;
            if (ended) {
                whole = true;
                break;
            }
            if (answer.size() == before)
                continue; // nothing yet
            // Stops once a length-given answer is complete.
            if (const std::optional<std::string> body = HttpOkBody(answer))
                if (ParseTvDeviceInfo(*body)) {
                    whole = true;
                    break;
                }
        }
    }
    sockets.Close(s);
    // An answer cut short by the deadline, the cap or a receive error is still tried below; only
    // an empty one or a stop gives up here.
    if ((!whole && answer.empty()) || stopped())
        return std::nullopt;
    const std::optional<std::string> body = HttpOkBody(answer);
    return body ? ParseTvDeviceInfo(*body) : std::nullopt;
}

TvProtocol ProtocolFor(const std::optional<TvDeviceInfo>& info) {
    if (!info)
        return TvProtocol::Legacy;
    return info->tokenAuth ? TvProtocol::Wss : TvProtocol::Ws;
}

std::vector<TvInfoPlace> TvInfoPlaces(TvProtocol protocol, std::string_view port,
                                      std::uint16_t infoPort, std::optional<std::string> pinned) {
    // For example, wss on port 8002 with infoPort 8001 gives 8002 over TLS, then 8001 over http;
    // ws on 8001 gives that one place only, since the second would repeat it. A port text that is
    // no number from 1 to 65535 leaves just infoPort.
    std::vector<TvInfoPlace> places;
    if (IsNewerTv(protocol))
        if (const std::optional<long> own = ParseDecimal(port, 1, 65535)) {
            const bool tls = IsTlsTv(protocol);
            places.push_back(
                {static_cast<std::uint16_t>(*own), tls, tls ? std::move(pinned) : std::nullopt});
        }
    if (places.empty() || places.front().port != infoPort || places.front().tls)
        places.push_back({infoPort, false, std::nullopt});
    return places;
}

std::optional<TvDeviceInfo> AskTvInfo(SocketApi& sockets, const std::string& host,
                                      const std::vector<TvInfoPlace>& places,
                                      const std::function<std::unique_ptr<WsConnection>()>& tls,
                                      std::chrono::milliseconds wait, std::string* tlsWhy,
                                      const std::atomic<bool>* stop) {
    const Clock::time_point deadline = Clock::now() + wait;
    std::unique_ptr<WsConnection> connection;
    for (const TvInfoPlace& place : places) {
        // Each place gets what the earlier ones left of wait, so a slow first place can use up the
        // next one's time.
        const std::chrono::milliseconds left = TimeLeft(deadline);
        if (left.count() <= 0 || (stop && stop->load()))
            break;
        if (!place.tls) {
            if (std::optional<TvDeviceInfo> info =
                    ProbeTvInfo(sockets, host, place.port, left, stop))
                return info;
            continue;
        }
        WsTarget target;
        target.host = host;
        if (IsTvHostName(host)) {
            target.address = ResolveTvAddress(sockets, host);
            if (!target.address) {
                if (tlsWhy)
                    *tlsWhy = "unknown host '" + host + "'";
                continue;
            }
        }
        if (!connection && tls)
            connection = tls();
        if (!connection)
            continue;
        target.port = place.port;
        target.tls = true;
        target.pinnedCertificate = place.pinned;
        std::string why;
        // A stop set meanwhile cancels the GET (the connection takes a
        // Cancel from any thread).
        std::atomic<bool> got{false};
        std::thread watcher;
        if (stop)
            watcher = std::thread([&] {
                while (!got && !*stop)
                    std::this_thread::sleep_for(kStopLook);
                // Cancel lasts: the connection fails later requests too. With stop still set, the
                // loop over the places ends before it would use the connection again.
                if (!got)
                    connection->Cancel();
            });
        const std::optional<std::string> body =
            connection->HttpsGet(target, kWsDeviceInfoPath, left, why);
        // Ends the watcher, which is joined before got goes out of scope and before the connection
        // is used again: it holds both by reference.
        got = true;
        if (watcher.joinable())
            watcher.join();
        if (body) {
            if (std::optional<TvDeviceInfo> info = ParseTvDeviceInfo(*body))
                return info;
            why = "what it answered is not a TV's";
        }
        // Kept even when a later http place answers, so a filled tlsWhy does not mean that nothing
        // was found.
        if (tlsWhy)
            *tlsWhy = why;
    }
    return std::nullopt;
}

} // namespace rimbota
