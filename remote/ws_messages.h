#pragma once

// The messages of the remote-control WebSocket API that Samsung TVs of 2016
// and later speak: the channel's address, the key and text messages, and
// what the TV says on the channel.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

inline constexpr std::string_view kWsChannelPath = "/api/v2/channels/samsung.remote.control";
inline constexpr std::string_view kWsDeviceInfoPath = "/api/v2/";

// The channel's path and query: ?name=<the display name in Base64,
// percent-encoded>[&token=<token, percent-encoded>].
std::string WsChannelTarget(std::string_view displayName, const std::optional<std::string>& token);

// text with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string PercentEncode(std::string_view text);

// {"method":"ms.remote.control","params":{"Cmd":"Click","DataOfCmd":KEY,
//  "Option":"false","TypeOfRemote":"SendRemoteKey"}}; cmd "Press" and
// "Release" hold the key down and let it go.
std::string WsKeyMessage(std::string_view keyName, std::string_view cmd = "Click");
// {"method":"ms.remote.control","params":{"Cmd":<the text in Base64>,
//  "DataOfCmd":"base64","TypeOfRemote":"SendInputString"}}
std::string WsTextMessage(std::string_view text);

// What one message from the TV says.
struct TvEvent {
    enum class Kind {
        Allowed,   // ms.channel.connect: this PC may send keys
        Denied,    // ms.channel.unauthorized, or ms.error (message: the TV's words)
        TimedOut,  // ms.channel.timeOut: the TV's question was not answered
        Other,     // another event (ms.channel.clientConnect, ...): ignored
        Malformed, // not JSON, or no event
    };
    Kind kind = Kind::Malformed;
    std::string event;                // the event's name, where there is one
    std::optional<std::string> token; // with Allowed, where the TV gave one
    std::string message;              // with ms.error, what the TV said, where it did
};
TvEvent ParseTvEvent(std::string_view message);

// A remote-control message as the TV takes it: a key or a text; nothing
// for anything else.
struct WsCommand {
    bool isText = false;
    std::string value; // the key name, or the text (decoded)
    std::string cmd;   // a key's Cmd: Click, Press or Release
};
std::optional<WsCommand> ParseWsCommand(std::string_view message);

// What a TV says of itself at GET :8001/api/v2/.
struct TvDeviceInfo {
    std::string name;       // the name it shows ("[TV] Living room")
    std::string model;      // modelName
    std::string wifiMac;    // its network card's MAC, where given ("" else)
    bool tokenAuth = false; // TokenAuthSupport: it pairs over TLS, port 8002
    std::string powerState; // PowerState ("on", "standby"), where it reports one ("" else)
    std::string uri;        // where it says its API is (http://HOST:PORT/api/v2/), "" else
};
// Nothing unless body is a JSON object with a "device" object in it.
std::optional<TvDeviceInfo> ParseTvDeviceInfo(std::string_view body);

// An app installed on the TV.
struct TvApp {
    std::string id;   // appId
    std::string name; // what the TV calls it
    int type = 0;     // app_type: 2 opens with a deep link, 4 natively
};

// {"method":"ms.channel.emit","params":{"event":"ed.installedApp.get","to":"host"}}
std::string WsInstalledAppsRequest();
// A list of apps as a TV gives them ([{"appId":...,"name":...,"app_type":...}]);
// nothing unless text is a JSON array.
std::optional<std::vector<TvApp>> ParseAppList(std::string_view text);

// The apps of the TV's answer to it (event ed.installedApp.get, data.data);
// nothing for any other message. Entries without an id are left out.
std::optional<std::vector<TvApp>> ParseInstalledApps(std::string_view message);

// {"method":"ms.channel.emit","params":{"event":"ed.apps.launch","to":"host",
//  "data":{"appId":ID,"action_type":DEEP_LINK|NATIVE_LAUNCH[,"metaTag":TAG]}}}:
// DEEP_LINK for an app of type 2, NATIVE_LAUNCH for any other.
std::string WsLaunchMessage(const TvApp& app, std::string_view metaTag = {});

// An ms.channel.emit to the TV: its event, and for ed.apps.launch what to launch.
struct WsEmit {
    std::string event;
    std::string appId, actionType, metaTag;
};
std::optional<WsEmit> ParseWsEmit(std::string_view message);

// The TV's answer to ed.installedApp.get, listing apps.
std::string WsInstalledAppsAnswer(const std::vector<TvApp>& apps);

// The TV's browser, which opens an address given as its launch's metaTag.
inline constexpr std::string_view kTvBrowserAppId = "org.tizen.browser";

} // namespace rimbota
