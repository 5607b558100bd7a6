/*
 * Sends the wake packet on the caller's thread, then waits for the TV on a second thread, which
 * queues the result back to this object's thread.
 */
#include "app/tv_waker.h"

#include <QMetaObject>

namespace rimbota {

TvWaker::TvWaker(SocketApi& sockets, WakeNetwork& network, QObject* parent)
    : QObject(parent), m_sockets(sockets), m_network(network) {}

TvWaker::~TvWaker() {
    // Set before the join, as the wait watches this flag.
    m_stop = true;
    if (m_wait.joinable())
        m_wait.join();
}

bool TvWaker::Start(const MacAddress& mac, const Ipv4Endpoint& tv, std::string& why,
                    std::chrono::milliseconds wait) {
    if (m_waking) {
        why = "the TV is being woken";
        return false;
    }
    const WakeResult sent = Wake(m_network, mac);
    if (sent.sent == 0) {
        why = sent.error;
        return false;
    }
    // A finished thread stays joinable, and assigning over it would terminate the program.
    if (m_wait.joinable())
        m_wait.join();
    m_waking = true;
    m_wait = std::thread([this, tv, wait] {
        const bool up = WaitUntilAccepting(m_sockets, tv, wait, &m_stop).has_value();
        QMetaObject::invokeMethod(
            this,
            [this, up] {
                // Cleared first, so a slot on finished can call Start again.
                m_waking = false;
                emit finished(up);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace rimbota
