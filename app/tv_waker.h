#pragma once

// Powers a TV on from the remote window: the Wake-on-LAN packet, then a
// wait (on a thread of its own) until the TV's port takes connections.

#include "remote/socket_api.h"
#include "remote/wake_network.h"
#include "remote/wake_on_lan.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <thread>

namespace rimbota {

class TvWaker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kWait{15};

    // sockets and network outlive the waker.
    TvWaker(SocketApi& sockets, WakeNetwork& network, QObject* parent = nullptr);
    ~TvWaker() override; // stops a wake under way, within half a second

    // Sends the packet and starts waiting; false (and why) when it could
    // not be sent or a wake is under way.
    bool Start(const MacAddress& mac, const Ipv4Endpoint& tv, std::string& why,
               std::chrono::milliseconds wait = kWait);
    bool Waking() const { return m_waking; }

signals:
    // The wait is over: up, or not within the time.
    void finished(bool up);

private:
    SocketApi& m_sockets;
    WakeNetwork& m_network;
    std::atomic<bool> m_waking{false};
    std::atomic<bool> m_stop{false};
    std::thread m_wait;
};

} // namespace rimbota
