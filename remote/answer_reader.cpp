#include "remote/answer_reader.h"

namespace rimbota {

bool AnswerReader::Read(std::chrono::milliseconds wait) {
    if (m_done || m_socket == kNoSocket)
        return m_done = true;
    bool ended = false;
    const int err = m_api.Receive(m_socket, m_bytes, kMaxAnswerBytes - m_bytes.size(), wait, ended);
    // The answer is what the TV's frames say; bytes after them that make no
    // frame are kept in Bytes() and not decoded.
    TvAnswers more = DecodeTvAnswers(std::string_view(m_bytes).substr(m_decoded));
    m_decoded += more.used;
    for (TvAnswerFrame& f : more.frames)
        m_frames.push_back(std::move(f));
    m_closedByPeer = m_closedByPeer || ended;
    if (err != 0)
        m_error = err;
    m_done = err != 0 || ended || Full() || IsFinal(Decision());
    return m_done;
}

TvDecision AnswerReader::Decision() const {
    const TvDecision d = Decide(m_frames);
    return d == TvDecision::None && !m_bytes.empty() ? TvDecision::Unknown : d;
}

void AnswerReader::ReadFor(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!m_done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        Read(left);
    }
}

void AnswerReader::Close() {
    if (m_socket != kNoSocket) {
        m_api.Close(m_socket); // a close that fails is not looked at
        m_socket = kNoSocket;
    }
    m_done = true;
}

} // namespace rimbota
