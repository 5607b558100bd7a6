/*
 * Turns a MAC address from text into a wake-up datagram, broadcasts it, and waits for a TV to come
 * up. ParseMacAddress gives the address that Wake takes; Wake builds the packet once and sends it
 * through a WakeNetwork to each broadcast target. WaitUntilAccepting knows nothing of the packet:
 * it tries TCP connects until one succeeds, the time is up or stop is set.
 */
#include "remote/wake_on_lan.h"

#include "base/text.h"
#include "identity/hex.h"

#include <algorithm>
#include <thread>

namespace rimbota {

std::optional<MacAddress> ParseMacAddress(std::string_view text) {
    text = TrimBlanks(text);
    char separator = 0;
    // Twelve digits and five separators make 17 characters. The third character of that form sets
    // the separator that the other gaps must then repeat.
    if (text.size() == 17)
        separator = text[2];
    else if (text.size() != 12)
        return std::nullopt;
    if (separator && separator != ':' && separator != '-')
        return std::nullopt;
    MacAddress mac{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (separator && i > 0) {
            if (text[at] != separator)
                return std::nullopt;
            ++at;
        }
        const int high = hex::DigitValue(text[at]);
        const int low = hex::DigitValue(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "a4" gives 10 * 16 + 4 = 164.
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    bool zero = true, ones = true;
    for (std::uint8_t b : mac) {
        zero = zero && b == 0;
        ones = ones && b == 0xFF;
    }
    if (zero || ones)
        return std::nullopt;
    return mac;
}

std::string MacText(const MacAddress& mac) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i)
            out.push_back(':');
        out.push_back(kDigits[mac[i] >> 4]);
        out.push_back(kDigits[mac[i] & 15]);
    }
    return out;
}

std::string MagicPacket(const MacAddress& mac) {
    // Parentheses are needed: in braces, 6 and 0xFF would make a string of two characters.
    std::string packet(6, '\xFF');
    packet.reserve(6 + 16 * mac.size());
    for (int i = 0; i < 16; ++i)
        for (std::uint8_t b : mac)
            packet.push_back(static_cast<char>(b));
    return packet;
}

WakeResult Wake(WakeNetwork& network, const MacAddress& mac) {
    WakeResult result;
    const std::vector<BroadcastTarget> targets = network.BroadcastTargets();
    if (targets.empty()) {
        result.error = "no network interface that takes broadcasts is up";
        return result;
    }
    const std::string packet = MagicPacket(mac);
    // An interface that fails does not keep the others from sending, so error can be filled while
    // sent is above 0.
    for (const BroadcastTarget& t : targets) {
        std::string why = network.SendBroadcast(t, kWakePort, packet);
        if (why.empty())
            ++result.sent;
        else
            result.error = std::move(why);
    }
    return result;
}

std::optional<std::chrono::milliseconds> WaitUntilAccepting(SocketApi& sockets,
                                                            const Ipv4Endpoint& tv,
                                                            std::chrono::milliseconds wait,
                                                            const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + wait;
    // One connect at a time, short enough for a stop to be seen in time.
    const milliseconds longest = stop ? milliseconds(400) : milliseconds(1000);
    const auto stopped = [stop] { return stop && stop->load(); };
    for (;;) {
        if (stopped())
            return std::nullopt;
        const Clock::time_point attempt = Clock::now();
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - attempt);
        SocketHandle s = kNoSocket;
        if (sockets.OpenStream(s) == 0) {
            // At least 1 ms is given, so one connect is tried even when wait is zero.
            const bool up = sockets.Connect(s, tv, std::clamp(left, milliseconds(1), longest)) == 0;
            sockets.Close(s);
            if (up)
                return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        }
        if (Clock::now() >= deadline || stopped())
            return std::nullopt;
        // Counted from the start of the attempt: one refused after 40 ms is followed by a pause of
        // 210 ms, one that took 400 ms by none. A pause cut short by the deadline is followed by
        // one last connect.
        const Clock::time_point next = attempt + milliseconds(250);
        if (next > Clock::now())
            std::this_thread::sleep_until(std::min(next, deadline));
    }
}

} // namespace rimbota
