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

std::vector<FoundTv> FindTvs(SsdpNetwork& network, std::chrono::milliseconds timeout,
                             const TvInfoReader& readInfo) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + timeout;
    // Most of the time goes to listening; what is left, to the descriptions.
    const Clock::time_point listenUntil = start + timeout * 3 / 4;
    const int mx = timeout >= std::chrono::milliseconds(2500) ? 2 : 1;
    const std::string searches[] = {BuildSearch(kTvSearchTarget, mx),
                                    BuildSearch(kDialSearchTarget, mx)};

    std::vector<int> sockets;
    for (const Ipv4Bytes& itf : network.SearchInterfaces()) {
        const int s = network.Open(itf);
        if (s < 0)
            continue;
        sockets.push_back(s);
        // Twice: one datagram lost on the way should not hide a TV.
        for (int round = 0; round < 2; ++round)
            for (const std::string& search : searches)
                network.SendToGroup(s, search);
    }

    struct Answered {
        Ipv4Bytes from;
        FoundTv tv;
        bool remoteControl = false; // it answered the legacy TVs' target
    };
    std::vector<Answered> found;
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
        if (!answer || (answer->target != kTvSearchTarget && answer->target != kDialSearchTarget))
            continue;
        const bool remoteControl = answer->target == kTvSearchTarget;
        const auto known = std::find_if(found.begin(), found.end(),
                                        [&](const Answered& f) { return f.from == from; });
        if (known != found.end()) { // each TV once; its remote-control description first
            if (remoteControl && !known->remoteControl) {
                known->remoteControl = true;
                known->tv.location = answer->location;
            }
            continue;
        }
        FoundTv tv;
        tv.address = Dotted(from);
        tv.location = answer->location;
        found.push_back({from, std::move(tv), remoteControl});
    }
    for (int s : sockets)
        network.Close(s);

    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    };
    std::vector<FoundTv> out;
    for (Answered& f : found) {
        FoundTv& tv = f.tv;
        if (left().count() > 0)
            if (std::optional<std::string> body = network.Fetch(tv.location, f.from, left()))
                if (std::optional<DeviceDescription> d = ParseDeviceDescription(
                        *body, f.remoteControl ? kTvSearchTarget : kDialDeviceType)) {
                    tv.name = d->friendlyName;
                    tv.model = d->modelName;
                }
        std::optional<TvInfo> info;
        if (readInfo && left().count() > 0)
            if (std::optional<std::string> body = network.Fetch(
                    "http://" + tv.address + ":" + std::to_string(kTvInfoPort) + "/api/v2/", f.from,
                    std::min(left(), std::chrono::milliseconds(1000))))
                info = readInfo(*body);
        if (info) {
            tv.protocol = info->protocol;
            tv.mac = info->mac;
            if (tv.name.empty())
                tv.name = info->name;
            if (tv.model.empty())
                tv.model = info->model;
        } else if (f.remoteControl) {
            tv.protocol = "legacy";
        } else {
            continue; // a DIAL device, but no TV of ours
        }
        out.push_back(std::move(tv));
    }
    return out;
}

} // namespace rimbota::ssdp
