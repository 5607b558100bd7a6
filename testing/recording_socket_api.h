#pragma once

// A SocketApi that dials nothing: it records every call and answers with the
// error codes a test sets.

#include "remote/socket_api.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rimbota::test {

class RecordingSocketApi : public SocketApi {
public:
    std::vector<std::string> calls;    // "open", "connect 1.2.3.4:5", "send N", "shutdown", "close"
    std::vector<Ipv4Endpoint> dialled; // every endpoint Connect was asked for
    std::vector<std::string> sent;     // every buffer handed to Send
    int openError = 0, connectError = ECONNREFUSED, sendError = 0, shutdownError = 0,
        closeError = 0;
    std::map<std::string, std::uint32_t> hosts;    // names LookupHost knows
    std::map<std::string, std::uint16_t> services; // names LookupService knows

    int OpenStream(SocketHandle& socket) override {
        calls.push_back("open");
        if (openError == 0)
            socket = 42;
        return openError;
    }
    std::vector<std::chrono::milliseconds> waits; // every time-out Connect and Receive were given
    int Connect(SocketHandle, const Ipv4Endpoint& to, std::chrono::milliseconds wait) override {
        calls.push_back("connect " + to.ToString());
        waits.push_back(wait);
        dialled.push_back(to);
        return connectError;
    }
    int Send(SocketHandle, std::string_view data) override {
        calls.push_back("send " + std::to_string(data.size()));
        sent.emplace_back(data);
        return sendError;
    }
    int ShutdownBoth(SocketHandle) override {
        calls.push_back("shutdown");
        return shutdownError;
    }
    std::string answer;       // what Receive hands out, as much as it is asked for
    bool endless = false;     // after answer, bytes that never end (a device that floods)
    std::size_t received = 0; // bytes handed out in all
    int receiveError = 0;
    bool silent =
        false; // Receive waits out its time and hands out nothing (a peer that says nothing)
    int ShutdownSend(SocketHandle) override {
        calls.push_back("shutdown send");
        return shutdownError;
    }
    int Receive(SocketHandle, std::string& into, std::size_t maxBytes,
                std::chrono::milliseconds wait, bool& ended) override {
        calls.push_back("receive");
        waits.push_back(wait);
        if (silent) {
            std::this_thread::sleep_for(wait);
            ended = false;
            return 0;
        }
        const std::size_t n = std::min(maxBytes, answer.size());
        into.append(answer, 0, n);
        answer.erase(0, n);
        if (endless)
            into.append(maxBytes - n, '\x5a');
        received += endless ? maxBytes : n;
        ended = !endless && answer.empty();
        return receiveError;
    }
    int WatchableDescriptor(SocketHandle) const override { return -1; }
    int Close(SocketHandle) override {
        calls.push_back("close");
        return closeError;
    }
    std::optional<std::uint32_t> LookupHost(const std::string& name) override {
        auto it = hosts.find(name);
        return it == hosts.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    bool systemServices = false; // look service names up in the system's database
    std::optional<std::uint16_t> LookupService(const std::string& name) override {
        if (systemServices)
            return m_system->LookupService(name);
        auto it = services.find(name);
        return it == services.end() ? std::nullopt : std::optional<std::uint16_t>(it->second);
    }
    int NoAddressError() const override { return EADDRNOTAVAIL; }
    int BadPortError() const override { return EINVAL; }
    int TimeoutError() const override { return ETIMEDOUT; }
    std::string ErrorText(int code) const override { return m_system->ErrorText(code); }

private:
    std::unique_ptr<SocketApi> m_system = CreateSystemSocketApi();
};

} // namespace rimbota::test
