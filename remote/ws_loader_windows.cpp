#include "remote/ws_loader.h"

#include <string>

namespace rimbota {
namespace {

// This build has no module: nothing is sent to a TV of 2016 and later, and
// why is told at each open.
class MissingWsConnection final : public WsConnection {
public:
    WsOpened Open(const WsTarget&, std::chrono::milliseconds, std::chrono::milliseconds,
                  const std::function<void()>&) override {
        WsOpened o;
        o.error = kWhy;
        return o;
    }
    std::optional<std::string> Send(std::string_view) override { return std::string(kWhy); }
    void Close() override {}

private:
    static constexpr const char* kWhy =
        "TVs of 2016 and later (ws, wss) are not built into this program";
};

} // namespace

std::string WsPluginPlaces() {
    return {};
}

std::unique_ptr<WsConnection> LoadWsConnection() {
    return std::make_unique<MissingWsConnection>();
}

std::unique_ptr<WsConnection> LoadWsConnectionFrom(const std::string&) {
    return std::make_unique<MissingWsConnection>();
}

} // namespace rimbota
