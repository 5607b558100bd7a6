#pragma once

// A WebSocket channel that dials nothing: it notes where it was asked to
// open (from whatever thread), and refuses.

#include "remote/ws_connection.h"

#include <mutex>
#include <string>
#include <vector>

namespace rimbota::test {

// Where the channels were opened; it must outlive the channels' worker.
struct WsOpenings {
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex);
        return where;
    }
    std::mutex mutex;
    std::vector<std::string> where; // "HOST:PORT", and " tls" for a TLS TV
};

class RecordingWsConnection final : public WsConnection {
public:
    explicit RecordingWsConnection(WsOpenings& opened) : m_opened(opened) {}
    WsOpened Open(const WsTarget& t, std::chrono::milliseconds, std::chrono::milliseconds,
                  const std::function<void()>&) override {
        std::lock_guard lock(m_opened.mutex);
        m_opened.where.push_back(t.host + ":" + std::to_string(t.port) + (t.tls ? " tls" : ""));
        WsOpened o;
        o.error = "refused";
        return o;
    }
    std::optional<std::string> Send(std::string_view) override { return "not open"; }
    void Close() override {}

private:
    WsOpenings& m_opened;
};

} // namespace rimbota::test
