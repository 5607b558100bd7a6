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

// The most a TV's answer can take: a few frames. A peer that sends more is
// not listened to any further.
inline constexpr std::size_t kMaxAnswerBytes = 4096;

class AnswerReader {
public:
    // Takes over socket (from TcpClient::ReleaseForAnswer).
    AnswerReader(SocketApi& api, SocketHandle socket) : m_api(api), m_socket(socket) {}
    AnswerReader(const AnswerReader&) = delete;
    AnswerReader& operator=(const AnswerReader&) = delete;
    ~AnswerReader() { Close(); }

    // Reads what has arrived, waiting at most wait for it. True when there is
    // nothing more to wait for: the TV gave a final answer, closed its side,
    // the socket failed, or kMaxAnswerBytes came.
    bool Read(std::chrono::milliseconds wait);

    // Reads until done or until timeout has passed.
    void ReadFor(std::chrono::milliseconds timeout);

    // What the frames say; unknown when the TV sent bytes that make no
    // frame (garbage, or a frame cut off).
    TvDecision Decision() const;
    const std::vector<TvAnswerFrame>& Frames() const { return m_frames; }
    // What the TV sent, frames and anything after them, up to kMaxAnswerBytes.
    const std::string& Bytes() const { return m_bytes; }
    bool Done() const { return m_done; }
    // Why the reading ended without a final answer: the TV closed its side,
    // a socket call failed (its error code), or the answer reached its limit.
    bool ClosedByPeer() const { return m_closedByPeer; }
    int Error() const { return m_error; }
    bool Full() const { return m_bytes.size() >= kMaxAnswerBytes; }
    int WatchableDescriptor() const { return m_api.WatchableDescriptor(m_socket); }

    void Close();

private:
    SocketApi& m_api;
    SocketHandle m_socket;
    std::string m_bytes;
    std::size_t m_decoded = 0;
    std::vector<TvAnswerFrame> m_frames;
    bool m_done = false;
    bool m_closedByPeer = false;
    int m_error = 0;
};

} // namespace rimbota
