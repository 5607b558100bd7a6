/*
 * Turns --wake into a fixed order of steps that ends in an exit status, or in an empty optional
 * when the caller should go on with the run. The MAC, host and port are checked before a packet
 * goes out; then the packet is sent, the port waited for, and last the TV's power state. Both
 * waits draw on one time budget, and each way to fail has its own warning.
 */
#include "cli/wake_step.h"

#include "base/numbers.h"
#include "base/text.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/sender.h"
#include "cli/tv_status.h"
#include "remote/tv_address.h"
#include "remote/wake_on_lan.h"

#include <cstring>

namespace rimbota::cli {
namespace {

using std::chrono::milliseconds;

// Beside the commands' lines: "Ok WAKE", or a JSON object.
void Report(const SendOptions& o, const MacAddress& mac, bool up) {
    if (o.quiet)
        return;
    if (o.json)
        PrintLine(json::ObjectWriter().Text("wake", MacText(mac)).Bool("ok", up).Done());
    else
        PrintLine(up ? "Ok WAKE" : "Error WAKE");
}

} // namespace

std::optional<int> WakeStep(const SendOptions& o, const Settings& settings,
                            const std::string& section, TvProtocol protocol, SocketApi& sockets,
                            WakeNetwork& network) {
    const std::string macText = TvMac(settings, section);
    const std::optional<MacAddress> mac = ParseMacAddress(macText);
    if (!mac) {
        Warn(macText.empty()
                 ? Concat({"--wake needs the TV's MAC address: put Mac=AA:BB:CC:DD:EE:FF in [",
                           Shown(section), "] of ", Shown(settings.Path()),
                           " (rimbota-discover --save-tv fills it in)"})
                 : Concat({"'", Shown(macText), "' in [", Shown(section),
                           "] is not a MAC address (such as AA:BB:CC:DD:EE:FF)"}));
        return exit_status::kUsage;
    }
    const std::string host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    const std::string portText =
        o.port ? *o.port : settings.ReadSetting(section, kTvPortKey, DefaultTvPort(protocol));
    // The range also guards the cast to 16 bits further down, which would otherwise change a
    // larger number.
    const std::optional<long> port = ParseDecimal(portText, 1, 65535);
    const std::optional<std::uint32_t> address = ResolveTvAddress(sockets, host);
    if (!port || !address) {
        Warn(Concat({"cannot wait for the TV: '", Shown(host), ":", Shown(portText),
                     "' is no TV address and port"}));
        return exit_status::kUsage;
    }
    const WakeResult woken = Wake(network, *mac);
    // Only a wake that sent nothing ends the run here; if at least one packet went out, the wait
    // for the TV decides.
    if (woken.sent == 0) {
        Warn("cannot wake the TV: " + woken.error);
        return exit_status::kNotDelivered;
    }
    const Ipv4Endpoint tv{*address, static_cast<std::uint16_t>(*port)};
    // One budget for both waits: with 15 s and a port open after 4 s, 11 s are left for the power
    // state. The std::min below keeps that rest at zero when connecting took longer than the
    // budget.
    const milliseconds wait = o.timeout.value_or(kDefaultWakeWait);
    const std::optional<milliseconds> took = WaitUntilAccepting(sockets, tv, wait);
    if (!took) {
        Report(o, *mac, false);
        Warn(Concat({"woke ", MacText(*mac), ", but the TV at ", tv.ToString(),
                     " did not take connections within ", DurationText(wait)}));
        return exit_status::kNotDelivered;
    }
    // A TV that reports its power state is up once it says "on".
    const std::optional<milliseconds> on =
        WaitUntilOn(o, settings, section, protocol, sockets, wait - std::min(wait, *took));
    Report(o, *mac, on.has_value());
    if (!on) {
        Warn(Concat({"woke ", MacText(*mac), ", but the TV at ", tv.ToString(),
                     " did not say it is on within ", DurationText(wait)}));
        return exit_status::kNotDelivered;
    }
    // The two spans follow each other, so they add up: 4 s to the open port and 3 s more to "on"
    // are told as 7 s.
    Warn(Concat({"the TV at ", tv.ToString(), " is up after ", DurationText(*took + *on)}));
    if (o.keys.empty() && !o.text && !o.file && !o.pair)
        return exit_status::kOk;
    return std::nullopt;
}

} // namespace rimbota::cli
