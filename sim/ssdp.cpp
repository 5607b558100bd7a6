#include "sim/ssdp.h"

#include "base/text.h"
#include "discovery/ssdp.h"

#include <algorithm>

#ifndef RIMBOTA_VERSION
#define RIMBOTA_VERSION "0"
#endif

namespace rimbota::cli {
// text as XML character data.
std::string XmlText(std::string_view text) {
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

std::string DeviceDescriptionXml(std::string_view friendlyName, std::string_view deviceType,
                                 std::string_view modelName, std::string_view serviceType) {
    std::string xml = "<?xml version=\"1.0\"?>\r\n"
                      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n"
                      "<specVersion><major>1</major><minor>0</minor></specVersion>\r\n"
                      "<device>\r\n";
    xml += Concat({"<deviceType>", deviceType, "</deviceType>\r\n"});
    xml += Concat({"<friendlyName>", XmlText(friendlyName), "</friendlyName>\r\n"});
    xml += "<manufacturer>Rimbota</manufacturer>\r\n";
    xml += Concat({"<modelName>", modelName, "</modelName>\r\n"});
    xml += Concat({"<UDN>", kSimUuid, "</UDN>\r\n"});
    if (!serviceType.empty()) {
        // "urn:D:service:NAME:V" is known by "urn:D:serviceId:NAME".
        std::string id(serviceType.substr(0, serviceType.rfind(':')));
        if (const std::size_t at = id.find(":service:"); at != std::string::npos)
            id.replace(at, 9, ":serviceId:");
        xml += Concat({"<serviceList><service><serviceType>", serviceType,
                       "</serviceType>\r\n<serviceId>", id, "</serviceId>\r\n"});
        xml += "<SCPDURL>/scpd.xml</SCPDURL><controlURL>/control</controlURL>"
               "<eventSubURL></eventSubURL></service></serviceList>\r\n";
    }
    xml += "</device>\r\n</root>\r\n";
    return xml;
}

std::vector<std::pair<std::string, std::string>> SsdpDevice::Targets() const {
    std::vector<std::pair<std::string, std::string>> out = {
        {"upnp:rootdevice", uuid + "::upnp:rootdevice"},
        {uuid, uuid},
        {deviceType, uuid + "::" + deviceType}};
    if (!serviceType.empty())
        out.emplace_back(serviceType, uuid + "::" + serviceType);
    return out;
}

std::vector<std::string> SsdpDevice::AnswersTo(const ssdp::Search& search) const {
    const std::string date = ssdp::HttpDate(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count());
    std::vector<std::string> out;
    for (const auto& [type, usn] : Targets())
        if (search.target == "ssdp:all" || search.target == type)
            out.push_back(ssdp::BuildAnswer({location, type, usn, SsdpServerHeader(), date}));
    return out;
}

std::chrono::milliseconds SsdpDevice::AnswerDelay(const ssdp::Search& search,
                                                  std::minstd_rand& random) const {
    if (atOnce || !search.toGroup || search.mx <= 0)
        return std::chrono::milliseconds(0);
    const int most = std::min(search.mx, 5) * 1000;
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most - 1)(random));
}

std::vector<std::string> SsdpDevice::Alive() const {
    std::vector<std::string> out;
    for (const auto& [type, usn] : Targets())
        out.push_back(ssdp::BuildAlive({type, usn, location, SsdpServerHeader()}));
    return out;
}

std::vector<std::string> SsdpDevice::Byebye() const {
    std::vector<std::string> out;
    for (const auto& [type, usn] : Targets())
        out.push_back(ssdp::BuildByebye({type, usn, {}, {}}));
    return out;
}

std::string DescriptionResponse(std::string_view request, const std::string& xml) {
    const bool get = request.rfind("GET /description.xml ", 0) == 0;
    const bool head = request.rfind("HEAD /description.xml ", 0) == 0;
    const std::string& body = get || head ? xml : std::string("not found\r\n");
    return std::string(get || head ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                   : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           (head ? std::string() : body);
}

std::string SsdpServerHeader() {
    return "Linux/6 UPnP/1.0 rimbota-tvsim/" RIMBOTA_VERSION;
}

std::optional<std::string> SsdpResponder::Start(const Endpoint& addr) {
    const Endpoint group{*rimbota::sim::ParseIPv4(rimbota::ssdp::kGroup), rimbota::ssdp::kPort};
    std::string why;
    udp = net.JoinGroup(group, addr.address, why);
    if (udp == kNone) {
        const std::string text = EndpointText(addr);
        return "SSDP on " + text.substr(0, text.find(':')) + ": " + why;
    }
    Endpoint web{addr.address, 0};
    http = net.Listen(web, why);
    if (http == kNone)
        return "description server: " + why;
    location = "http://" + EndpointText(web) + "/description.xml";
    const Endpoint to{group.address, group.port};
    for (const std::string& alive : Device().Alive())
        net.SendDatagram(udp, alive, to);
    return std::nullopt;
}

SsdpDevice SsdpResponder::Device() const {
    return {std::string(rimbota::ssdp::kTvSearchTarget), "", location, atOnce,
            std::string(kSimUuid)};
}

void SsdpResponder::AnswerSearches() {
    std::string datagram;
    Endpoint from;
    const SsdpDevice device = Device();
    while (net.ReceiveDatagram(udp, datagram, rimbota::ssdp::kMaxDatagram + 1, from)) {
        const std::optional<rimbota::ssdp::Search> search = rimbota::ssdp::ParseSearch(datagram);
        if (!search)
            continue;
        const SsdpClock::time_point due = SsdpClock::now() + device.AnswerDelay(*search, m_random);
        for (std::string& answer : device.AnswersTo(*search))
            m_pending.push_back({due, std::move(answer), from});
    }
    SendDue();
}

void SsdpResponder::SendDue() {
    const SsdpClock::time_point now = SsdpClock::now();
    auto due = std::stable_partition(m_pending.begin(), m_pending.end(),
                                     [&](const Pending& p) { return p.due <= now; });
    for (auto it = m_pending.begin(); it != due; ++it)
        net.SendDatagram(udp, it->datagram, it->to);
    m_pending.erase(m_pending.begin(), due);
}

std::optional<SsdpClock::time_point> SsdpResponder::NextDue() const {
    std::optional<SsdpClock::time_point> next;
    for (const Pending& p : m_pending)
        if (!next || p.due < *next)
            next = p.due;
    return next;
}

std::string SsdpResponder::Serve(std::string_view request) const {
    return DescriptionResponse(
        request, DeviceDescriptionXml(friendlyName, rimbota::ssdp::kTvSearchTarget, "UE40D5500"));
}

SsdpResponder::~SsdpResponder() {
    if (udp != kNone && http != kNone) {
        const Endpoint group{*rimbota::sim::ParseIPv4(rimbota::ssdp::kGroup), rimbota::ssdp::kPort};
        for (const std::string& bye : Device().Byebye())
            net.SendDatagram(udp, bye, group);
    }
    if (udp != kNone)
        net.Close(udp);
    if (http != kNone)
        net.Close(http);
}

} // namespace rimbota::cli
