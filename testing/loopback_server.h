#pragma once

// A TCP listener on 127.0.0.1 for tests, served by a thread of its own. Each
// connection is handled by the chosen behaviour and what arrived is kept.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rimbota::test {

class LoopbackServer {
public:
    enum class Behaviour {
        ReadToEnd,   // read until the peer closes
        Answer,      // send the answer bytes at once, then read to the end
        CloseAtOnce, // close as soon as the connection is accepted
        Reset,       // reset the connection at once (SO_LINGER 0)
        Flood,       // send the answer over and over until the peer goes away
        NeverRead,   // keep the connection open and read nothing
        Count,       // read to the end, keep only the number of connections
    };

    explicit LoopbackServer(Behaviour behaviour = Behaviour::ReadToEnd, std::string answer = {});
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    std::uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }

    // Waits (at most timeoutMs) until count connections were handled; returns
    // what each carried.
    std::vector<std::string> WaitForConnections(std::size_t count, int timeoutMs = 5000);
    // Waits for count connections and says how many there were.
    std::size_t WaitForCount(std::size_t count, int timeoutMs = 5000);

private:
    void Serve();

    Behaviour m_behaviour;
    std::string m_answer;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_received;
    std::size_t m_count = 0;
    std::vector<int> m_held; // NeverRead connections
};

// A port on 127.0.0.1 on which nothing listens (bound, then released).
std::uint16_t UnusedLoopbackPort();

// The number of file descriptors this process has open.
int OpenDescriptorCount();

} // namespace rimbota::test
