#pragma once

// A TV of 2016 and later for benchmarks, on 127.0.0.1: TLS (OpenSSL, a
// certificate made at start), the WebSocket upgrade, the "connected" event,
// then it counts the frames that come. A thread for each peer.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace rimbota::bench {

class TlsWsTv {
public:
    TlsWsTv();
    ~TlsWsTv();
    std::uint16_t Port() const { return m_port; }
    // Frames received so far, over every connection.
    long Frames() const { return m_frames.load(std::memory_order_acquire); }

private:
    void Serve();
    void Peer(int fd);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    void* m_context = nullptr; // SSL_CTX
    std::atomic<long> m_frames{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_peers;
};

} // namespace rimbota::bench
