#include "discovery/discover.h"

#include "discovery/description.h"
#include "discovery/ssdp.h"

#include <algorithm>

namespace rimbota::ssdp {
namespace {

std::string Dotted(const Ipv4Bytes& a) {
    return std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
           std::to_string(a[3]);
}

} // namespace

std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + timeout;
    // Most of the time goes to listening; what is left, to the descriptions.
    const Clock::time_point listenUntil = start + timeout * 3 / 4;
    const int mx = timeout >= std::chrono::milliseconds(2500) ? 2 : 1;
    const std::string search = BuildSearch(kTvSearchTarget, mx);

    std::vector<int> sockets;
    for (const Ipv4Bytes& itf : network.SearchInterfaces()) {
        const int s = network.Open(itf);
        if (s < 0)
            continue;
        sockets.push_back(s);
        // Twice: one datagram lost on the way should not hide a TV.
        network.SendToGroup(s, search);
        network.SendToGroup(s, search);
    }

    std::vector<std::pair<Ipv4Bytes, FoundTv>> found;
    while (!sockets.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(listenUntil - Clock::now());
        if (left.count() <= 0)
            break;
        std::string datagram;
        Ipv4Bytes from{};
        if (!network.Receive(sockets, left, datagram, from))
            continue;
        const std::optional<Answer> answer = ParseAnswer(datagram);
        if (!answer || answer->target != kTvSearchTarget)
            continue;
        if (std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first == from; }))
            continue; // each TV once
        found.push_back({from, FoundTv{Dotted(from), answer->location, {}, {}}});
    }
    for (int s : sockets)
        network.Close(s);

    std::vector<FoundTv> out;
    for (auto& [from, tv] : found) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() > 0)
            if (std::optional<std::string> body = network.Fetch(tv.location, from, left))
                if (std::optional<DeviceDescription> d = ParseDeviceDescription(*body)) {
                    tv.name = d->friendlyName;
                    tv.model = d->modelName;
                }
        out.push_back(std::move(tv));
    }
    return out;
}

} // namespace rimbota::ssdp
