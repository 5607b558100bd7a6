#pragma once

// Reads what the TV says on a command's connection after the command went
// out, and closes the connection when done. The reading never changes what
// the TV received.

#include "remote/socket_api.h"
#include "remote/tv_answer.h"

#include <chrono>
#include <string>
#include <vector>

namespace rimbota {

class AnswerReader {
public:
    // Takes over socket (from TcpClient::ReleaseForAnswer).
    AnswerReader(SocketApi& api, SocketHandle socket) : m_api(api), m_socket(socket) {}
    AnswerReader(const AnswerReader&) = delete;
    AnswerReader& operator=(const AnswerReader&) = delete;
    ~AnswerReader() { Close(); }

    // Reads what has arrived, waiting at most wait for it. True when there is
    // nothing more to wait for: the TV gave a final answer, closed its side,
    // or the socket failed.
    bool Read(std::chrono::milliseconds wait);

    // Reads until done or until timeout has passed.
    void ReadFor(std::chrono::milliseconds timeout);

    TvDecision Decision() const { return Decide(m_frames); }
    const std::vector<TvAnswerFrame>& Frames() const { return m_frames; }
    // Every byte the TV sent, frames and anything after them.
    const std::string& Bytes() const { return m_bytes; }
    bool Done() const { return m_done; }
    int WatchableDescriptor() const { return m_api.WatchableDescriptor(m_socket); }

    void Close();

private:
    SocketApi& m_api;
    SocketHandle m_socket;
    std::string m_bytes;
    std::size_t m_decoded = 0;
    std::vector<TvAnswerFrame> m_frames;
    bool m_done = false;
};

} // namespace rimbota
