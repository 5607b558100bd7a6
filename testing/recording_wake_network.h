#pragma once

// A WakeNetwork that sends nothing: it hands out the interfaces a test sets
// and records every datagram.

#include "remote/wake_network.h"

#include <string>
#include <vector>

namespace rimbota::test {

class RecordingWakeNetwork : public WakeNetwork {
public:
    struct Sent {
        BroadcastTarget to;
        std::uint16_t port = 0;
        std::string datagram;
    };
    std::vector<BroadcastTarget> targets = {{0xC6120002u, 0xC61200FFu}}; // 198.18.0.2/24
    std::string failure;                                                 // what every send answers
    std::vector<Sent> sent;

    std::vector<BroadcastTarget> BroadcastTargets() override { return targets; }
    std::string SendBroadcast(const BroadcastTarget& to, std::uint16_t port,
                              std::string_view datagram) override {
        sent.push_back({to, port, std::string(datagram)});
        return failure;
    }
};

} // namespace rimbota::test
