/*
 * Asks a TV for its device information and reads from the answer whether it is on. InfoPlaces
 * works out where to ask and with which certificate, and AskTv puts the question with a time
 * limit. ShowTvStatus does this once and prints the result; WaitUntilOn repeats it until the TV no
 * longer says standby or the time is up. Both take the host from --host first, then from the
 * settings section.
 */
#include "cli/tv_status.h"

#include "base/numbers.h"
#include "cli/exit_status.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/plain_text.h"
#include "cli/sender.h"
#include "remote/tv_credentials.h"
#include "remote/tv_probe.h"
#include "remote/ws_loader.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace rimbota::cli {
namespace {

constexpr std::chrono::milliseconds kStatusWait{3000}; // the connect time-out of a command

// Where the TV says what it is, with the certificate pinned for a TLS TV.
std::vector<TvInfoPlace> InfoPlaces(const SendOptions& o, const Settings& settings,
                                    const std::string& section, TvProtocol protocol,
                                    const std::string& host) {
    // --port wins over the settings. The certificate is kept per host and port, so the port must
    // be known before the store is read; for a TV without TLS the store is not opened.
    const std::string port = o.port ? *o.port : TvPortFor(settings, section, protocol);
    std::optional<std::string> pinned;
    if (IsTlsTv(protocol))
        pinned = CredentialStore(settings.Path()).Read(KeptTvKey(host, port)).certificate;
    return TvInfoPlaces(protocol, port, kTvInfoPort, pinned);
}

// Only ShowTvStatus passes tlsWhy, to explain a silent TV; WaitUntilOn has no use for it.
std::optional<TvDeviceInfo> AskTv(const std::string& host, const std::vector<TvInfoPlace>& places,
                                  SocketApi& sockets, std::chrono::milliseconds wait,
                                  std::string* tlsWhy = nullptr) {
    return AskTvInfo(
        sockets, host, places, [] { return LoadWsConnection(); }, wait, tlsWhy);
}

} // namespace

std::optional<std::chrono::milliseconds> WaitUntilOn(const SendOptions& o, const Settings& settings,
                                                     const std::string& section,
                                                     TvProtocol protocol, SocketApi& sockets,
                                                     std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    // The clock starts before the settings and the certificate are read, so that time counts
    // towards the wait.
    const Clock::time_point start = Clock::now();
    if (!IsNewerTv(protocol))
        return std::chrono::milliseconds(0);
    const std::string host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    // Worked out once and used again in each round.
    const std::vector<TvInfoPlace> places = InfoPlaces(o, settings, section, protocol, host);
    for (;;) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // Checked before each question, so the time passed on below is above zero. A wait of zero
        // gives nothing at once for a newer TV.
        if (took >= wait)
            return std::nullopt;
        // One question gets a second at most, and no more than what is left: with a wait of 3000
        // ms and 2600 gone, it gets 400.
        const std::optional<TvDeviceInfo> info =
            AskTv(host, places, sockets, std::min(wait - took, std::chrono::milliseconds(1000)));
        // A TV that does not answer there reports no power state: its port
        // taking connections is all there is to go by.
        if (!info || info->powerState != "standby")
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // The pause keeps a TV that answers at once from being asked without a break.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The warning on standard error comes even when quiet, while the status line does not.
int ShowTvStatus(const SendOptions& o, const Settings& settings, const std::string& section,
                 TvProtocol protocol, SocketApi& sockets) {
    const std::string host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    std::string tlsWhy;
    const std::optional<TvDeviceInfo> info =
        AskTv(host, InfoPlaces(o, settings, section, protocol, host), sockets,
              o.timeout.value_or(kStatusWait), &tlsWhy);
    // A TV that answers and gives no state is on: it could not answer else.
    const std::string state = !info                      ? "unreachable"
                              : info->powerState.empty() ? "on"
                                                         : info->powerState;
    if (!info)
        Warn("the TV at " + Shown(host) +
             " did not answer at /api/v2/ (off, or not a TV of "
             "2016 and later)" +
             (tlsWhy.empty() ? std::string() : "; over https, " + Shown(tlsWhy)));
    if (!o.quiet) {
        // The kind comes from the TV's own answer and not from the protocol argument, so it can
        // differ from what the settings say.
        const std::string kind = info ? std::string(TvProtocolName(ProtocolFor(info))) : "";
        if (o.json) {
            json::ObjectWriter w;
            w.Text("power", state);
            if (info)
                w.Text("name", info->name).Text("model", info->model).Text("kind", kind);
            PrintLine(w.Done());
        } else {
            PrintLine(info ? state + '\t' + Shown(info->name) + '\t' + Shown(info->model) + '\t' +
                                 kind
                           : state);
        }
    }
    // The status tells whether the TV answered, not whether it is on: standby gives kOk as well.
    return info ? exit_status::kOk : exit_status::kNotDelivered;
}

} // namespace rimbota::cli
