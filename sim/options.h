#pragma once

// rimbota-tvsim's command line: how the simulated TV behaves.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota::cli {

inline constexpr std::string_view kTvSimProgram = "rimbota-tvsim";

// What --help prints.
extern const char* const kTvSimUsage;

enum class Approve { Auto, Ask, Deny };

enum class SimProtocol { Legacy, Ws, Wss };

struct TvSimOptions {
    std::string listen = "127.0.0.1";
    std::optional<int> port; // default: the protocol's (55000, 8001, 8002)
    SimProtocol protocol = SimProtocol::Legacy;
    std::optional<std::string> certFile, keyFile; // wss: made at start when not given
    long count = -1;
    std::optional<std::string> answer;
    Approve approve = Approve::Auto;
    std::optional<std::chrono::seconds> approveAfter;
    std::chrono::seconds questionTime{30}; // how long the TV asks its user
    bool ssdp = false;
    bool ssdpAtOnce = false; // answer group searches without the random wait
    std::string friendlyName = "Rimbota TV simulator";
    // wss: a plain port beside the TLS one, as a TV's 8001 is (GET /api/v2/,
    // the description, the plain channel). Default: 8001 with --ssdp, none
    // else; 0 picks a free one.
    std::optional<int> infoPort;
    std::string wifiMac = "7e:1a:00:00:00:01"; // what GET /api/v2/ gives
    std::string powerState = "on";             // ws, wss: "on", or "standby" (no keys taken)
    // ws, wss: a UPnP renderer (its volume) on this port; 9197 with --ssdp,
    // none else; 0 picks a free one.
    std::optional<int> rendererPort;
    std::optional<std::string>
        appsFile; // ws, wss: the apps it lists (a JSON array), in place of its own

    int Port() const {
        return port                           ? *port
               : protocol == SimProtocol::Ws  ? 8001
               : protocol == SimProtocol::Wss ? 8002
                                              : 55000;
    }
};

// Reads argv into o; an exit status when the run ends here.
std::optional<int> ParseTvSimCommandLine(int argc, char** argv, TvSimOptions& o);

} // namespace rimbota::cli
