/*
 * Lets the simulated TV be found on the network. Start joins the SSDP group and opens a small HTTP
 * server, whose address becomes location. AnswerSearches then replies to searches with that
 * location, and Serve gives the description a searcher fetches from there. Start has to succeed
 * before searches are answered, since the replies carry what it set up.
 */
#include "cli/tvsim_ssdp.h"

#include "base/text.h"
#include "discovery/ssdp.h"

#ifndef RIMBOTA_VERSION
// Must be a string literal, as SsdpServerHeader joins it to the literal before it.
#define RIMBOTA_VERSION "0"
#endif

namespace rimbota::cli {
namespace {

// text as XML character data.
std::string XmlText(std::string_view text) {
    // Goes through the input one character at a time, so an ampersand it writes is not escaped
    // again. Quotes stay as they are, so the result fits between tags but not in an attribute.
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

} // namespace

// Only friendlyName is escaped; deviceType and modelName must come without XML's special
// characters.
std::string DeviceDescriptionXml(std::string_view friendlyName, std::string_view deviceType,
                                 std::string_view modelName) {
    std::string xml = "<?xml version=\"1.0\"?>\r\n"
                      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
                      "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n"
                      "<device>\r\n";
    xml += Concat({"<deviceType>", deviceType, "</deviceType>\r\n"});
    xml += Concat({"<friendlyName>", XmlText(friendlyName), "</friendlyName>\r\n"});
    xml += "<manufacturer>Rimbota</manufacturer>\r\n";
    xml += Concat({"<modelName>", modelName, "</modelName>\r\n"});
    xml += Concat({"<UDN>", kSimUuid, "</UDN>\r\n"});
    xml += "</device>\r\n</root>\r\n";
    return xml;
}

std::string SsdpServerHeader() {
    return "Linux/6 UPnP/1.0 rimbota-tvsim/" RIMBOTA_VERSION;
}

std::optional<std::string> SsdpResponder::Start(const Endpoint& addr) {
    // The result is used unchecked, so kGroup has to be a dotted IPv4 address.
    const Endpoint group{*rimbota::sim::ParseIPv4(rimbota::ssdp::kGroup), rimbota::ssdp::kPort};
    std::string why;
    udp = net.JoinGroup(group, addr.address, why);
    if (udp == kNone) {
        const std::string text = EndpointText(addr);
        // The port is cut off at the colon, as the failure concerns the interface address.
        return "SSDP on " + text.substr(0, text.find(':')) + ": " + why;
    }
    // Port 0 lets the system choose a free one. location is built from web after the call, so it
    // carries the port Listen leaves there.
    Endpoint web{addr.address, 0};
    http = net.Listen(web, why);
    if (http == kNone)
        return "description server: " + why;
    location = "http://" + EndpointText(web) + "/description.xml";
    return std::nullopt;
}

void SsdpResponder::AnswerSearches() {
    std::string datagram;
    Endpoint from;
    // Takes datagrams until none is left to receive. The one byte over the limit lets a datagram
    // that is too long show as such.
    while (net.ReceiveDatagram(udp, datagram, rimbota::ssdp::kMaxDatagram + 1, from)) {
        const std::optional<rimbota::ssdp::Search> search = rimbota::ssdp::ParseSearch(datagram);
        // Other targets get no reply. A search for "ssdp:all" is answered with the TV target too.
        if (!search ||
            (search->target != rimbota::ssdp::kTvSearchTarget && search->target != "ssdp:all"))
            continue;
        const std::string answer = rimbota::ssdp::BuildAnswer(
            {location, std::string(rimbota::ssdp::kTvSearchTarget),
             Concat({kSimUuid, "::", rimbota::ssdp::kTvSearchTarget}), SsdpServerHeader()});
        net.SendDatagram(udp, answer, from);
    }
}

std::string SsdpResponder::Serve(std::string_view request) const {
    // The blank after the path makes it match in full, so a longer path or another method gets the
    // 404.
    const bool wanted = request.rfind("GET /description.xml ", 0) == 0;
    const std::string body =
        wanted ? DeviceDescriptionXml(friendlyName, rimbota::ssdp::kTvSearchTarget, "UE40D5500")
               : std::string("not found\r\n");
    return std::string(wanted ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                              : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Start can fail with the first socket already open, so each one is checked on its own.
SsdpResponder::~SsdpResponder() {
    if (udp != kNone)
        net.Close(udp);
    if (http != kNone)
        net.Close(http);
}

} // namespace rimbota::cli
