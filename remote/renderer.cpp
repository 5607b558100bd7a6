/*
 * Reads and sets a TV's volume with small HTTP exchanges whose XML is built from text pieces and
 * searched as text. Get and SetLevel both go through Call, which first has FindControl fetch the
 * renderer's description and keep the control address in m_control for later calls. HttpExchange
 * opens a socket for one request and takes the peer's closing as the end of the answer. Failures
 * come back as an empty or false result, with the reason in why.
 */
#include "remote/renderer.h"

#include "base/numbers.h"
#include "base/text.h"
#include "remote/tv_address.h"

namespace rimbota {
namespace {

using Clock = std::chrono::steady_clock;

// The most of an answer read: descriptions and SOAP answers are small.
constexpr std::size_t kMaxAnswer = 256 * 1024;

// The body after the head, where the status is 200.
std::optional<std::string_view> OkBody(std::string_view answer) {
    // The head ends at the first empty line, and the 4 skips its two line ends. An answer without
    // one, or with a status other than 200, has no body here. The result is a view, so the answer
    // must outlive it.
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string_view::npos || answer.size() < 12 ||
        !(answer.substr(0, 12) == "HTTP/1.1 200" || answer.substr(0, 12) == "HTTP/1.0 200"))
        return std::nullopt;
    return answer.substr(headEnd + 4);
}

// Without a line end, find gives npos, which min cuts to 80, so an odd answer cannot flood the
// message.
std::string Status(std::string_view answer) {
    return Printable(answer.substr(0, std::min(answer.find("\r\n"), std::size_t(80))));
}

} // namespace

// After the scheme, tv:9197/dmr gives host tv, port 9197 and path /dmr; tv alone keeps port 80 and
// gets the path /.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() <= kScheme.size() || !SameAsciiName(url.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    HttpUrl out;
    out.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::optional<long> port = ParseDecimal(authority.substr(colon + 1), 1, 65535);
        if (!port)
            return std::nullopt;
        out.port = static_cast<std::uint16_t>(*port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return std::nullopt;
    // The path is written as it is into the request line, where a blank or a line end would split
    // it. The cast keeps bytes above 127 from counting as negative and being refused.
    for (char c : out.path)
        if (static_cast<unsigned char>(c) <= ' ')
            return std::nullopt;
    out.host = std::string(authority);
    return out;
}

// A text search, not a parser: the name must be followed at once by the closing bracket, so a tag
// with attributes is passed over. The value runs to the next closing tag of any name, which suits
// elements holding only text, and entities stay undecoded. The test for a slash rejects prefixed
// closing tags, whose name also follows a colon.
std::optional<std::string> XmlValue(std::string_view xml, std::string_view name) {
    std::size_t at = 0;
    while ((at = xml.find(name, at)) != std::string_view::npos) {
        // <name> or <prefix:name>, and its closing tag.
        const std::size_t open = xml.rfind('<', at);
        const std::size_t close = at + name.size();
        if (open != std::string_view::npos && close < xml.size() && xml[close] == '>' &&
            (open + 1 == at || xml[at - 1] == ':') && xml[open + 1] != '/') {
            const std::size_t end = xml.find("</", close);
            if (end == std::string_view::npos)
                return std::nullopt;
            return std::string(TrimBlanks(xml.substr(close + 1, end - close - 1)));
        }
        at = close;
    }
    return std::nullopt;
}

std::optional<HttpUrl> RenderingControlUrl(std::string_view description, const HttpUrl& at) {
    // The <service> whose type is RenderingControl, and its controlURL.
    std::size_t from = 0;
    while ((from = description.find("<service>", from)) != std::string_view::npos) {
        const std::size_t end = description.find("</service>", from);
        const std::string_view service = description.substr(from, end - from);
        // An unclosed service runs to the end of the text; moving from there ends the loop after
        // this one.
        from = end == std::string_view::npos ? description.size() : end;
        if (XmlValue(service, "serviceType") != std::string(kRenderingControl))
            continue;
        const std::optional<std::string> control = XmlValue(service, "controlURL");
        if (!control || control->empty())
            return std::nullopt;
        // An absolute address may differ in port and path, but its host must match as exact text.
        if (std::optional<HttpUrl> absolute = ParseHttpUrl(*control))
            return absolute->host == at.host ? absolute : std::nullopt;
        if (control->find("://") != std::string::npos)
            return std::nullopt; // absolute, and not plain http
        // A relative address keeps the description's host and port. One starting with a slash
        // replaces the path; another replaces what follows the last slash, so control beside
        // /dmr/desc.xml becomes /dmr/control.
        HttpUrl url = at;
        if (control->front() == '/') {
            url.path = *control;
        } else {
            const std::size_t slash = url.path.rfind('/');
            url.path = url.path.substr(0, slash + 1) + *control;
        }
        return url;
    }
    return std::nullopt;
}

// The pieces are cut in the middle of tags and fit only in this order: kHead stops inside the
// action's opening tag, and kChannel starts by closing its namespace quote. The arguments go in
// unescaped, so they must already be XML elements.
std::string RenderingControlRequest(std::string_view action, std::string_view arguments) {
    static constexpr std::string_view kHead =
        R"(<?xml version="1.0" encoding="utf-8"?>)"
        R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:)";
    static constexpr std::string_view kChannel =
        R"("><InstanceID>0</InstanceID><Channel>Master</Channel>)";
    return Concat({kHead, action, R"( xmlns:u=")", kRenderingControl, kChannel, arguments,
                   "</u:", action, "></s:Body></s:Envelope>"});
}

std::optional<std::string> HttpExchange(SocketApi& sockets, const HttpUrl& url,
                                        std::string_view request, std::chrono::milliseconds timeout,
                                        std::string& why) {
    const std::optional<std::uint32_t> address = ResolveTvAddress(sockets, url.host);
    if (!address) {
        why = "no address for " + url.host;
        return std::nullopt;
    }
    // The clock starts after the host lookup; connecting and receiving then share one time budget.
    const Clock::time_point deadline = Clock::now() + timeout;
    auto left = [&] { return TimeLeft(deadline); };
    SocketHandle s = kNoSocket;
    if (const int e = sockets.OpenStream(s); e != 0) {
        why = sockets.ErrorText(e);
        return std::nullopt;
    }
    std::string answer;
    bool ended = false;
    const Ipv4Endpoint to{*address, url.port};
    if (const int e = sockets.Connect(s, to, left()); e != 0) {
        why = "cannot connect to " + to.ToString() + ": " + sockets.ErrorText(e);
    } else if (const int e2 = sockets.Send(s, request); e2 != 0) {
        why = sockets.ErrorText(e2);
    } else {
        // Receive also returns 0 when nothing came, so the time left must end the loop. Only the
        // peer's closing sets ended and makes the answer whole, which is why the requests ask for
        // Connection: close. A peer that closes without a word yields an empty answer, which
        // OkBody rejects.
        while (!ended && answer.size() < kMaxAnswer && left().count() > 0)
            if (sockets.Receive(s, answer, kMaxAnswer - answer.size(), left(), ended) != 0)
                break;
        if (!ended)
            why = answer.size() >= kMaxAnswer ? "the answer was too long"
                                              : "no whole answer from " + to.ToString();
    }
    sockets.Close(s);
    if (!ended)
        return std::nullopt;
    return answer;
}

// A found address is kept for the Renderer's life; after a failure m_control stays empty, so the
// next call asks for the description again.
bool Renderer::FindControl(std::string& why) {
    if (m_control)
        return true;
    const std::string request =
        Concat({"GET ", m_url.path, " HTTP/1.1\r\nHost: ", m_url.host, ":",
                std::to_string(m_url.port), "\r\nConnection: close\r\n\r\n"});
    const std::optional<std::string> answer =
        HttpExchange(m_sockets, m_url, request, m_timeout, why);
    if (!answer)
        return false;
    const std::optional<std::string_view> body = OkBody(*answer);
    if (!body) {
        why = "the renderer's description: " + Status(*answer);
        return false;
    }
    m_control = RenderingControlUrl(*body, m_url);
    if (!m_control)
        why = "the renderer's description names no RenderingControl service";
    return m_control.has_value();
}

std::optional<std::string> Renderer::Call(std::string_view action, std::string_view arguments,
                                          std::string& why) {
    if (!FindControl(why))
        return std::nullopt;
    const std::string body = RenderingControlRequest(action, arguments);
    const std::string request = Concat(
        {"POST ", m_control->path, " HTTP/1.1\r\nHost: ", m_control->host, ":",
         std::to_string(m_control->port),
         "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: \"", kRenderingControl, "#",
         action, "\"\r\nContent-Length: ", std::to_string(body.size()),
         "\r\nConnection: close\r\n\r\n", body});
    const std::optional<std::string> answer =
        HttpExchange(m_sockets, *m_control, request, m_timeout, why);
    if (!answer)
        return std::nullopt;
    const std::optional<std::string_view> reply = OkBody(*answer);
    if (!reply) {
        why = std::string(action) + ": " + Status(*answer);
        return std::nullopt;
    }
    return std::string(*reply);
}

// The first Get may take three exchanges (description, volume, mute), each with the full time-out.
std::optional<Volume> Renderer::Get(std::string& why) {
    const std::optional<std::string> volume = Call("GetVolume", {}, why);
    if (!volume)
        return std::nullopt;
    const std::optional<long> level =
        ParseDecimal(XmlValue(*volume, "CurrentVolume").value_or(""), 0, 100);
    if (!level) {
        why = "the renderer gave no volume";
        return std::nullopt;
    }
    Volume v;
    v.level = int(*level);
    // Mute is a bonus: if it cannot be had, the volume still counts and muted stays false. why may
    // then hold text beside a valid result, so callers must judge by the result.
    if (const std::optional<std::string> mute = Call("GetMute", {}, why))
        v.muted = XmlValue(*mute, "CurrentMute") == "1";
    return v;
}

// The level is sent as given; keeping it within 0 to 100 is up to the caller.
bool Renderer::SetLevel(int level, std::string& why) {
    return Call("SetVolume", Concat({"<DesiredVolume>", std::to_string(level), "</DesiredVolume>"}),
                why)
        .has_value();
}

} // namespace rimbota
