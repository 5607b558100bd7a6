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
#include "remote/ws_messages.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace rimbota::cli {
namespace {

constexpr std::chrono::milliseconds kStatusWait{3000}; // the connect time-out of a command
constexpr std::uint16_t kInfoPort = 8001;

// Where the TV says what it is: on its own port in its own protocol (https
// for a TLS TV, with the certificate pinned for it where one is), then over
// http on 8001.
struct InfoPlace {
    std::uint16_t port = 0;
    bool tls = false;
    std::optional<std::string> pinned; // with tls
};

std::vector<InfoPlace> InfoPlaces(const SendOptions& o, const Settings& settings,
                                  const std::string& section, TvProtocol protocol,
                                  const std::string& host) {
    std::vector<InfoPlace> places;
    const std::string port = o.port ? *o.port : TvPortFor(settings, section, protocol);
    if (IsNewerTv(protocol))
        if (const std::optional<long> own = ParseDecimal(port, 1, 65535)) {
            InfoPlace p{static_cast<std::uint16_t>(*own), IsTlsTv(protocol), std::nullopt};
            if (p.tls)
                p.pinned = CredentialStore(settings.Path()).Read(KeptTvKey(host, port)).certificate;
            places.push_back(p);
        }
    if (places.empty() || places.front().port != kInfoPort || places.front().tls)
        places.push_back({kInfoPort, false, std::nullopt});
    return places;
}

// The first answer of places, all asked within wait; tlsWhy, where given,
// says why https had none.
std::optional<TvDeviceInfo> AskTv(const std::string& host, const std::vector<InfoPlace>& places,
                                  SocketApi& sockets, std::chrono::milliseconds wait,
                                  std::string* tlsWhy = nullptr) {
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + wait;
    std::unique_ptr<WsConnection> tls;
    for (const InfoPlace& place : places) {
        const std::chrono::milliseconds left = TimeLeft(deadline);
        if (left.count() <= 0)
            break;
        if (!place.tls) {
            if (std::optional<TvDeviceInfo> info = ProbeTvInfo(sockets, host, place.port, left))
                return info;
            continue;
        }
        if (!tls)
            tls = LoadWsConnection();
        WsTarget target;
        target.host = host;
        target.port = place.port;
        target.tls = true;
        target.pinnedCertificate = place.pinned;
        std::string why;
        if (const std::optional<std::string> body =
                tls->HttpsGet(target, kWsDeviceInfoPath, left, why)) {
            if (std::optional<TvDeviceInfo> info = ParseTvDeviceInfo(*body))
                return info;
            why = "what it answered is not a TV's";
        }
        if (tlsWhy)
            *tlsWhy = why;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::chrono::milliseconds> WaitUntilOn(const SendOptions& o, const Settings& settings,
                                                     const std::string& section,
                                                     TvProtocol protocol, SocketApi& sockets,
                                                     std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (!IsNewerTv(protocol))
        return std::chrono::milliseconds(0);
    const std::string host = o.host ? *o.host : TvHostInFile(settings, section).value_or("");
    const std::vector<InfoPlace> places = InfoPlaces(o, settings, section, protocol, host);
    for (;;) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (took >= wait)
            return std::nullopt;
        const std::optional<TvDeviceInfo> info =
            AskTv(host, places, sockets, std::min(wait - took, std::chrono::milliseconds(1000)));
        // A TV that does not answer there reports no power state: its port
        // taking connections is all there is to go by.
        if (!info || info->powerState != "standby")
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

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
    return info ? exit_status::kOk : exit_status::kNotDelivered;
}

} // namespace rimbota::cli
