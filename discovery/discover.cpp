#include "discovery/discover.h"

#include "base/numbers.h"
#include "discovery/description.h"
#include "discovery/ssdp.h"

#include <algorithm>

namespace rimbota::ssdp {
namespace {

// The most answers read once the search has ended.
constexpr int kMaxAnswersAfterTheEnd = 64;

std::string Dotted(const Ipv4Bytes& a) {
    return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
           std::to_string(a[3]);
}

// The host and port of an http:// address; nothing for another scheme.
std::optional<std::string_view> UrlAuthority(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme)
        return std::nullopt;
    url.remove_prefix(kScheme.size());
    return url.substr(0, url.find('/'));
}

// The host of an http:// address.
std::optional<std::string_view> UrlHost(std::string_view url) {
    const std::optional<std::string_view> authority = UrlAuthority(url);
    if (!authority)
        return std::nullopt;
    return authority->substr(0, authority->rfind(':'));
}

// The port of an http:// address, where it names one.
std::optional<std::string> UrlPort(std::string_view url) {
    const std::optional<std::string_view> found = UrlAuthority(url);
    if (!found)
        return std::nullopt;
    const std::string_view authority = *found;
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == authority.size())
        return std::nullopt;
    for (char c : authority.substr(colon + 1))
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::string(authority.substr(colon + 1));
}

} // namespace

std::optional<Ipv4Bytes> ParseIpv4(std::string_view text) {
    const std::optional<std::uint32_t> a = ParseDottedQuad(text, LeadingZeros::Refused);
    if (!a)
        return std::nullopt;
    return Ipv4Bytes{static_cast<std::uint8_t>(*a >> 24), static_cast<std::uint8_t>(*a >> 16),
                     static_cast<std::uint8_t>(*a >> 8), static_cast<std::uint8_t>(*a)};
}

std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout,
                             const TvInfoReader& readInfo) {
    FindOptions options;
    options.readInfo = readInfo;
    return FindTvs(network, timeout, options);
}

std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout,
                             const FindOptions& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    };
    const int mx = timeout >= std::chrono::milliseconds(2500) ? 2 : 1;
    const std::string_view targets[] = {kTvSearchTarget, kDialSearchTarget, kMediaRendererTarget};

    std::vector<int> sockets;
    const auto send = [&](int s, const std::function<void(const std::string&)>& one) {
        sockets.push_back(s);
        // Twice: one datagram lost on the way should not hide a TV.
        for (int round = 0; round < 2; ++round)
            for (std::string_view target : targets)
                one(std::string(target));
    };
    if (options.host) {
        const int s = network.Open(Ipv4Bytes{});
        if (s >= 0)
            send(s, [&](const std::string& target) {
                network.SendTo(s, BuildUnicastSearch(target, Dotted(*options.host)), *options.host);
            });
    } else {
        for (const Ipv4Bytes& itf : network.SearchInterfaces()) {
            const int s = network.Open(itf);
            if (s >= 0)
                send(s, [&](const std::string& target) {
                    network.SendToGroup(s, BuildSearch(target, mx));
                });
        }
    }

    struct Seen {
        Ipv4Bytes from;
        bool listed = false; // or a DIAL device that is no TV of ours, so far
        bool remoteControl = false;
        std::string dial{}; // its DIAL description, where it answered DIAL first
    };
    std::vector<Seen> seen;
    std::vector<FoundTv> out;
    // The renderers that answered: their address, and their description.
    std::vector<std::pair<Ipv4Bytes, std::string>> renderers;
    const auto rendererAt = [&](const Ipv4Bytes& from) {
        for (const auto& [at, location] : renderers)
            if (at == from)
                return location;
        return std::string();
    };
    // A renderer's answer: kept, and given to the TVs listed at its address.
    // Its description must be on that address: an answer may not send the
    // volume's requests to another host.
    const auto heard = [&](const Ipv4Bytes& from, const Answer& answer) {
        if (answer.target != kMediaRendererTarget)
            return false;
        if (!rendererAt(from).empty() || UrlHost(answer.location) != Dotted(from))
            return true;
        renderers.emplace_back(from, answer.location);
        for (FoundTv& tv : out)
            if (tv.address == Dotted(from) && tv.renderer.empty())
                tv.renderer = answer.location;
        return true;
    };
    // Describes the address that answered; true when it is a TV.
    const auto describe = [&](const Ipv4Bytes& from, const Answer& answer, bool remoteControl,
                              bool askInfo) -> std::optional<FoundTv> {
        FoundTv tv;
        tv.address = Dotted(from);
        tv.location = answer.location;
        tv.renderer = rendererAt(from);
        if (left().count() > 0)
            if (std::optional<std::string> body = network.Fetch(tv.location, from, left()))
                if (std::optional<DeviceDescription> d = ParseDeviceDescription(
                        *body, remoteControl ? kTvSearchTarget : kDialDeviceType)) {
                    tv.name = d->friendlyName;
                    tv.model = d->modelName;
                }
        // Where the TV says what it is: on the port its description is on
        // (a TV that serves both there), then on the usual one.
        std::optional<TvInfo> info;
        std::vector<std::string> ports;
        if (const std::optional<std::string> own = UrlPort(tv.location))
            if (*own != std::to_string(kTvInfoPort))
                ports.push_back(*own);
        ports.push_back(std::to_string(kTvInfoPort));
        for (const std::string& port : ports)
            if (!info && askInfo && options.readInfo && left().count() > 0)
                if (std::optional<std::string> body =
                        network.Fetch("http://" + tv.address + ":" + port + "/api/v2/", from,
                                      std::min(left(), std::chrono::milliseconds(1000))))
                    info = options.readInfo(*body);
        if (info) {
            tv.protocol = info->protocol;
            tv.port = info->port;
            tv.mac = info->mac;
            if (tv.name.empty())
                tv.name = info->name;
            if (tv.model.empty())
                tv.model = info->model;
        } else if (remoteControl) {
            tv.protocol = "legacy";
        } else {
            return std::nullopt; // a DIAL device, but no TV of ours
        }
        return tv;
    };

    bool more = true;
    while (more && !sockets.empty()) {
        if (left().count() <= 0)
            break;
        std::string datagram;
        Ipv4Bytes from{};
        if (!network.Receive(sockets, left(), datagram, from))
            continue;
        if (options.host && from != *options.host)
            continue; // only the device asked
        const std::optional<Answer> answer = ParseAnswer(datagram);
        if (!answer || heard(from, *answer) ||
            (answer->target != kTvSearchTarget && answer->target != kDialSearchTarget))
            continue;
        const bool remoteControl = answer->target == kTvSearchTarget;
        // Two DIAL devices on one address (each its own description, on a
        // port of its own) are two TVs.
        auto known = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.from == from && (remoteControl || s.remoteControl || s.dial.empty() ||
                                      s.dial == answer->location);
        });
        // Each TV once. A device that answered DIAL alone and is no TV of
        // ours may still answer the remote-control target: a TV up to 2015
        // that also speaks DIAL.
        if (known != seen.end() && (known->listed || known->remoteControl || !remoteControl))
            continue;
        const bool askInfo = known == seen.end(); // asked once per address
        if (known == seen.end()) {
            seen.push_back({from});
            known = std::prev(seen.end());
            if (!remoteControl)
                known->dial = answer->location;
        }
        known->remoteControl = known->remoteControl || remoteControl;
        std::optional<FoundTv> tv = describe(from, *answer, remoteControl, askInfo);
        if (!tv)
            continue;
        known->listed = true;
        out.push_back(std::move(*tv));
        if (options.found && !options.found(out.back()))
            more = false;
    }
    // What had come in when the search ended: a renderer's answer, which a
    // device sends with its others (so much of it, and no more: a network
    // that floods the sockets does not hold the end up).
    std::string datagram;
    Ipv4Bytes from{};
    for (int taken = 0; taken < kMaxAnswersAfterTheEnd && !out.empty() && !sockets.empty() &&
                        network.Receive(sockets, std::chrono::milliseconds(0), datagram, from);
         ++taken)
        if (!options.host || from == *options.host)
            if (const std::optional<Answer> answer = ParseAnswer(datagram))
                heard(from, *answer);
    for (int s : sockets)
        network.Close(s);
    return out;
}

} // namespace rimbota::ssdp
