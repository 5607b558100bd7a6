#pragma once

// A TV's UPnP MediaRenderer, for its volume: the RenderingControl service
// (GetVolume, SetVolume, GetMute, SetMute; InstanceID 0, Channel Master),
// found in the renderer's description (http://TV:9197/dmr on Samsung TVs)
// and spoken to with SOAP over HTTP.

#include "remote/socket_api.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

inline constexpr std::string_view kRenderingControl =
    "urn:schemas-upnp-org:service:RenderingControl:1";
inline constexpr std::uint16_t kRendererPort = 9197;

// An http:// address taken apart; nothing for any other.
struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

// The address of the RenderingControl service's control in description
// (whose own address is at), made absolute; nothing where it has none. An
// absolute one on another host than the description's is not taken: the
// volume's requests go to the device that described itself.
std::optional<HttpUrl> RenderingControlUrl(std::string_view description, const HttpUrl& at);

// The SOAP request body of action with its arguments (name, value pairs),
// InstanceID 0 and Channel Master first.
std::string RenderingControlRequest(std::string_view action, std::string_view arguments = {});

// The text of the first <name>…</name> in xml (any namespace prefix).
std::optional<std::string> XmlValue(std::string_view xml, std::string_view name);

struct Volume {
    int level = 0; // 0 to 100
    bool muted = false;
};

class Renderer {
public:
    // The renderer described at url; timeout bounds each exchange.
    Renderer(SocketApi& sockets, HttpUrl url, std::chrono::milliseconds timeout)
        : m_sockets(sockets), m_url(std::move(url)), m_timeout(timeout) {}

    // Nothing, and why, where the renderer cannot be had or said no.
    std::optional<Volume> Get(std::string& why);
    bool SetLevel(int level, std::string& why);

private:
    bool FindControl(std::string& why);
    std::optional<std::string> Call(std::string_view action, std::string_view arguments,
                                    std::string& why);

    SocketApi& m_sockets;
    HttpUrl m_url;
    std::chrono::milliseconds m_timeout;
    std::optional<HttpUrl> m_control;
};

// One HTTP/1.1 exchange (Connection: close): the whole answer as it came,
// status line to body; nothing, and why, where there was none.
std::optional<std::string> HttpExchange(SocketApi& sockets, const HttpUrl& url,
                                        std::string_view request, std::chrono::milliseconds timeout,
                                        std::string& why);

} // namespace rimbota
