/*
 * Runs a real TCP listener on one thread that takes connections one after another, so a second
 * client waits in the backlog until the first is done with. The constructor binds and listens
 * before it starts the thread, so the port can be dialled as soon as the object exists. Results
 * pass to waiting callers under m_mutex, with m_changed as the signal, and a byte in the m_wake
 * pipe ends the thread.
 */
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace rimbota::test {
namespace {

// The zeroed address asks for port 0, which lets the kernel pick a free one; getsockname then
// tells which. The caller owns the returned descriptor.
int BindLoopback(std::uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

LoopbackServer::LoopbackServer(Behaviour behaviour, std::string answer)
    : m_behaviour(behaviour), m_answer(std::move(answer)) {
    m_listener = BindLoopback(m_port);
    if (::listen(m_listener, 4096) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
    // Nobody reads this byte, so the pipe stays readable and both polls in Serve see it. The join
    // has to come before the closes, as the thread uses these descriptors and m_held until it
    // returns.
    char byte = 0;
    (void)!::write(m_wake[1], &byte, 1);
    m_thread.join();
    for (int fd : m_held)
        ::close(fd);
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LoopbackServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::string data;
        if (m_behaviour == Behaviour::NeverRead) {
            std::lock_guard lock(m_mutex);
            // Counted while still open: the descriptor stays here until the destructor, so the
            // peer sees neither data nor an end.
            m_held.push_back(fd);
            ++m_count;
            m_received.emplace_back();
            m_changed.notify_all();
            continue;
        }
        if (m_behaviour == Behaviour::Reset) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (m_behaviour == Behaviour::Flood) {
            // Until the peer has gone, or at most 64 MiB.
            for (std::size_t sent = 0; sent < (64u << 20);) {
                // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which by default
                // kills the test process.
                ssize_t n = ::send(fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
        } else if (m_behaviour != Behaviour::CloseAtOnce) {
            if (m_behaviour == Behaviour::Answer)
                ::send(fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            char buf[4096];
            for (;;) {
                pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                // Five seconds of silence end the connection too, and so does the wake byte, so
                // the destructor need not wait for the peer to close.
                if (::poll(p, 2, 5000) <= 0 || p[1].revents != 0)
                    break;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                if (m_behaviour != Behaviour::Count)
                    data.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        // Counted after the close, so a waiter that sees the new count knows the server is
        // finished with this connection.
        ++m_count;
        if (m_behaviour != Behaviour::Count)
            m_received.push_back(std::move(data));
        m_changed.notify_all();
    }
}

std::size_t LoopbackServer::WaitForCount(std::size_t count, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_count >= count; });
    return m_count;
}

std::vector<std::string> LoopbackServer::WaitForConnections(std::size_t count, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    // In Count mode m_received stays empty, so waiting here for a connection runs to the timeout;
    // WaitForCount suits that mode.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_received.size() >= count; });
    return m_received;
}

std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    ::close(BindLoopback(port));
    return port;
}

int OpenDescriptorCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count - 1; // the directory stream itself
}

} // namespace rimbota::test
