/*
 * Turns calls into the JSON texts and channel address sent to a TV, and turns received JSON into
 * plain structs. The functions share no state and can be called in any order. Reading goes through
 * the same two helpers: one accepts a text only when it is a JSON object, the other a member only
 * when it is a string, so a missing or mistyped member becomes a default or an empty result
 * instead of an exception. Both directions are here: ParseWsCommand reads what WsKeyMessage and
 * WsTextMessage build, ParseWsEmit what WsLaunchMessage builds, and ParseInstalledApps what
 * WsInstalledAppsAnswer builds.
 */
#include "remote/ws_messages.h"

#include "base/text.h"
#include "remote/base64.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace rimbota {
namespace {

using nlohmann::json;

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A JSON text of one object, or nothing; never throws.
std::optional<json> ParseObject(std::string_view text) {
    // The nullptr means no parser callback, and false turns exceptions off: bad text comes back as
    // a discarded value, tested next.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

// A member of another type counts as absent, so get() is reached only for a string and cannot
// throw. An empty string is still a value, which matters to the value_or() calls below.
std::optional<std::string> StringAt(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace

std::string PercentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (Unreserved(c)) {
            out.push_back(c);
            continue;
        }
        // char may be signed: without the cast a byte such as 0xC3 would be negative and index
        // outside kDigits. As unsigned it gives 12 and 3, hence "%C3".
        const auto b = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string WsChannelTarget(std::string_view displayName, const std::optional<std::string>& token) {
    // Base64 may hold '+', '/' and '=', which have meanings of their own in a query, so it is
    // encoded once more: the name "TV" becomes "VFY=" and then "VFY%3D".
    std::string target =
        Concat({kWsChannelPath, "?name=", PercentEncode(Base64Encode(displayName))});
    if (token)
        target += Concat({"&token=", PercentEncode(*token)});
    return target;
}

std::string WsKeyMessage(std::string_view keyName, std::string_view cmd) {
    // Ordered as the TVs' own remotes send it, written out (one key after
    // another is sent as fast as a stream gives them). Key names and
    // actions are plain words, quoted as they are; anything else is
    // escaped by dump() as it must be.
    const auto text = [](std::string_view s) {
        // Printable ASCII without a quote or backslash needs no escaping in JSON, so quotes around
        // it are enough. An empty string passes too and gives "".
        if (std::all_of(s.begin(), s.end(),
                        [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; }))
            return Concat({"\"", s, "\""});
        // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default
        // handler would throw.
        return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    return Concat({R"({"method":"ms.remote.control","params":{"Cmd":)", text(cmd),
                   R"(,"DataOfCmd":)", text(keyName),
                   R"(,"Option":"false","TypeOfRemote":"SendRemoteKey"}})"});
}

std::string WsTextMessage(std::string_view text) {
    json params = json::object();
    // Base64 leaves only ASCII here, so the plain dump() below cannot fail on text that is not
    // valid UTF-8.
    params["Cmd"] = Base64Encode(text);
    params["DataOfCmd"] = "base64";
    params["TypeOfRemote"] = "SendInputString";
    return json{{"method", "ms.remote.control"}, {"params", params}}.dump();
}

TvEvent ParseTvEvent(std::string_view message) {
    TvEvent e;
    const std::optional<json> j = ParseObject(message);
    if (!j)
        return e;
    // Until an event name is found, the early returns leave kind at its initial Malformed.
    const std::optional<std::string> event = StringAt(*j, "event");
    if (!event)
        return e;
    e.event = *event;
    if (*event == "ms.channel.connect") {
        e.kind = TvEvent::Kind::Allowed;
        // The token is optional: a connect event without data, or with data of another type, is
        // still Allowed.
        if (const auto data = j->find("data"); data != j->end() && data->is_object())
            e.token = StringAt(*data, "token");
        // An empty token is the same as none, so callers need to test only whether there is one.
        if (e.token && e.token->empty())
            e.token.reset();
    } else if (*event == "ms.channel.unauthorized") {
        e.kind = TvEvent::Kind::Denied;
    } else if (*event == "ms.error") {
        // The channel refused, in the TV's own words ("No Authorized").
        e.kind = TvEvent::Kind::Denied;
        if (const auto data = j->find("data"); data != j->end() && data->is_object())
            e.message = StringAt(*data, "message").value_or("");
    } else if (*event == "ms.channel.timeOut") {
        e.kind = TvEvent::Kind::TimedOut;
    } else {
        e.kind = TvEvent::Kind::Other;
    }
    return e;
}

std::optional<WsCommand> ParseWsCommand(std::string_view message) {
    const std::optional<json> j = ParseObject(message);
    // Comparing optionals makes a missing method unequal, so it is refused just as a wrong one is.
    if (!j || StringAt(*j, "method") != std::optional<std::string>("ms.remote.control"))
        return std::nullopt;
    const auto params = j->find("params");
    if (params == j->end() || !params->is_object())
        return std::nullopt;
    const std::optional<std::string> type = StringAt(*params, "TypeOfRemote");
    const std::optional<std::string> cmd = StringAt(*params, "Cmd");
    const std::optional<std::string> data = StringAt(*params, "DataOfCmd");
    // The key name is required, but a missing Cmd is read as a plain Click.
    if (type == std::optional<std::string>("SendRemoteKey") && data)
        return WsCommand{false, *data, cmd.value_or("Click")};
    // A text counts only when marked "base64" and when it decodes; otherwise control falls through
    // to the empty result below.
    if (type == std::optional<std::string>("SendInputString") && cmd &&
        data == std::optional<std::string>("base64"))
        if (std::optional<std::string> text = Base64Decode(*cmd))
            return WsCommand{true, *text, {}};
    return std::nullopt;
}

std::optional<TvDeviceInfo> ParseTvDeviceInfo(std::string_view body) {
    const std::optional<json> j = ParseObject(body);
    if (!j)
        return std::nullopt;
    const auto device = j->find("device");
    if (device == j->end() || !device->is_object())
        return std::nullopt;
    TvDeviceInfo info;
    // The device's own name wins, even when empty; the outer object's name is used only where the
    // device has no name string.
    info.name = StringAt(*device, "name").value_or(StringAt(*j, "name").value_or(""));
    info.model = StringAt(*device, "modelName").value_or("");
    info.wifiMac = StringAt(*device, "wifiMac").value_or("");
    // Given as the text "true" by the TVs; a JSON true is taken as well.
    const auto auth = device->find("TokenAuthSupport");
    // A missing member, or one that is neither string nor boolean, leaves tokenAuth false.
    if (auth != device->end())
        info.tokenAuth = (auth->is_string() && SameAsciiName(auth->get<std::string>(), "true")) ||
                         (auth->is_boolean() && auth->get<bool>());
    info.powerState = StringAt(*device, "PowerState").value_or("");
    // Unlike the fields above, this one stands beside "device", not in it.
    info.uri = StringAt(*j, "uri").value_or("");
    return info;
}

std::string WsInstalledAppsRequest() {
    return R"({"method":"ms.channel.emit","params":{"event":"ed.installedApp.get","to":"host"}})";
}

namespace {

// Keeps the list's order and any duplicates; an entry that is not an object or has no usable id is
// skipped without giving up the rest.
std::vector<TvApp> AppsOf(const json& list) {
    std::vector<TvApp> apps;
    for (const json& entry : list) {
        if (!entry.is_object())
            continue;
        TvApp app;
        app.id = StringAt(entry, "appId").value_or("");
        if (app.id.empty())
            continue;
        app.name = StringAt(entry, "name").value_or(app.id);
        // A number, or a number as text: both are seen.
        const auto type = entry.find("app_type");
        // The text "2" gives 2, and text that doesn't start with a number gives 0. Any other JSON
        // type leaves the initial 0, which WsLaunchMessage treats as a native launch.
        if (type != entry.end() && type->is_number_integer())
            app.type = type->get<int>();
        else if (type != entry.end() && type->is_string())
            app.type = std::atoi(type->get<std::string>().c_str());
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace

std::optional<std::vector<TvApp>> ParseAppList(std::string_view text) {
    // ParseObject would refuse this text, as the outermost value here must be an array.
    const json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_array())
        return std::nullopt;
    return AppsOf(j);
}

std::optional<std::vector<TvApp>> ParseInstalledApps(std::string_view message) {
    const std::optional<json> j = ParseObject(message);
    // Nothing means another message; from here on, an answer without a usable list gives an empty
    // vector, so a caller can tell "not the answer" from "no apps".
    if (!j || StringAt(*j, "event") != "ed.installedApp.get")
        return std::nullopt;
    const auto data = j->find("data");
    if (data == j->end() || !data->is_object())
        return std::vector<TvApp>();
    const auto list = data->find("data");
    if (list == data->end() || !list->is_array())
        return std::vector<TvApp>();
    return AppsOf(*list);
}

std::optional<WsEmit> ParseWsEmit(std::string_view message) {
    const std::optional<json> j = ParseObject(message);
    if (!j || StringAt(*j, "method") != "ms.channel.emit")
        return std::nullopt;
    const auto params = j->find("params");
    if (params == j->end() || !params->is_object())
        return std::nullopt;
    WsEmit e;
    e.event = StringAt(*params, "event").value_or("");
    const auto data = params->find("data");
    // data is optional: the request for installed apps has none, and its appId, actionType and
    // metaTag stay empty.
    if (data != params->end() && data->is_object()) {
        e.appId = StringAt(*data, "appId").value_or("");
        e.actionType = StringAt(*data, "action_type").value_or("");
        e.metaTag = StringAt(*data, "metaTag").value_or("");
    }
    return e;
}

std::string WsInstalledAppsAnswer(const std::vector<TvApp>& apps) {
    // Begun as an array so that no apps are written as [] and not as null.
    json list = json::array();
    for (const TvApp& a : apps)
        list.push_back({{"appId", a.id}, {"name", a.name}, {"app_type", a.type}});
    // The doubled braces around the inner "data" make it an object holding the list, the nesting
    // ParseInstalledApps expects; a single pair would make an array.
    return json{{"event", "ed.installedApp.get"}, {"from", "host"}, {"data", {{"data", list}}}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string WsLaunchMessage(const TvApp& app, std::string_view metaTag) {
    json data = json::object();
    data["appId"] = app.id;
    // Only type 2 is a deep link; 4, and the 0 of an app whose type was not given, launch
    // natively.
    data["action_type"] = app.type == 2 ? "DEEP_LINK" : "NATIVE_LAUNCH";
    if (!metaTag.empty())
        data["metaTag"] = std::string(metaTag);
    return json{{"method", "ms.channel.emit"},
                {"params", {{"event", "ed.apps.launch"}, {"to", "host"}, {"data", data}}}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace rimbota
