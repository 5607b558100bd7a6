/*
 * Splits the bytes a TV sent into frames, gives each payload a meaning and folds the meanings into
 * one decision. Decoding works on whatever has arrived so far: it takes the complete frames and
 * counts their bytes, so a caller can keep the tail and decode it again once more has come. The
 * functions share no state. The builder at the end writes the same layout the decoder reads.
 */
#include "remote/tv_answer.h"

#include <algorithm>

namespace rimbota {
namespace {

constexpr unsigned char kAnswerType = 0x02;
constexpr std::string_view kTvAnswerId = "iapp.samsung";

// A 16-bit little-endian length at bytes[pos]; false when it is not all there.
bool ReadLength(std::string_view bytes, std::size_t& pos, std::size_t& length) {
    // Callers keep pos at or below bytes.size(), so this unsigned subtraction cannot wrap.
    if (bytes.size() - pos < 2)
        return false;
    // Without the casts a byte of 0x80 or more could be sign-extended and spoil the length; the
    // bytes 0C 00 give 12.
    length = static_cast<unsigned char>(bytes[pos]) |
             (static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8);
    pos += 2;
    return true;
}

bool ReadField(std::string_view bytes, std::size_t& pos, std::string& out) {
    std::size_t length = 0;
    if (!ReadLength(bytes, pos, length) || bytes.size() - pos < length)
        return false;
    out.assign(bytes.substr(pos, length));
    pos += length;
    return true;
}

void AppendField(std::string& out, std::string_view field) {
    // Low byte first, as ReadLength expects; a field must be no longer than 65535 bytes for its
    // length to fit.
    out.push_back(static_cast<char>(field.size() & 0xFF));
    out.push_back(static_cast<char>((field.size() >> 8) & 0xFF));
    out.append(field);
}

} // namespace

TvAnswers DecodeTvAnswers(std::string_view bytes) {
    TvAnswers result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A working copy runs ahead; pos moves only once both fields are read, so used never
        // counts part of a frame.
        std::size_t at = pos;
        TvAnswerFrame frame;
        frame.type = static_cast<unsigned char>(bytes[at++]);
        if (!ReadField(bytes, at, frame.appId) || !ReadField(bytes, at, frame.payload))
            break; // incomplete: wait for the rest
        frame.meaning = ClassifyTvPayload(frame.payload);
        result.frames.push_back(std::move(frame));
        pos = at;
    }
    result.used = pos;
    return result;
}

TvDecision ClassifyTvPayload(std::string_view payload) {
    if (payload == tv_payload::kAllowed)
        return TvDecision::Allowed;
    if (payload == tv_payload::kDenied)
        return TvDecision::Denied;
    if (payload == tv_payload::kTimedOut)
        return TvDecision::TimedOut;
    // Only the first two bytes are compared, so a question whose later bytes differ from kWaiting
    // still counts as waiting.
    if (payload.size() >= 2 && payload[0] == '\x0A' && payload[1] == '\x00')
        return TvDecision::Waiting;
    return TvDecision::Unknown;
}

TvDecision Decide(const std::vector<TvAnswerFrame>& frames) {
    TvDecision decision = TvDecision::None;
    for (const TvAnswerFrame& f : frames) {
        // A later final answer replaces an earlier one, but a question never replaces a final one:
        // Waiting, Denied, Allowed, Waiting gives Allowed.
        if (IsFinal(f.meaning) || (f.meaning == TvDecision::Waiting && !IsFinal(decision)))
            decision = f.meaning;
        else if (f.meaning == TvDecision::Unknown && decision == TvDecision::None)
            decision = TvDecision::Unknown;
    }
    return decision;
}

bool Asked(const std::vector<TvAnswerFrame>& frames) {
    return std::any_of(frames.begin(), frames.end(),
                       [](const TvAnswerFrame& f) { return f.meaning == TvDecision::Waiting; });
}

bool IsFinal(TvDecision decision) {
    return decision == TvDecision::Allowed || decision == TvDecision::Denied ||
           decision == TvDecision::TimedOut;
}

std::string_view DecisionName(TvDecision decision) {
    switch (decision) {
    case TvDecision::None:
        return "none";
    case TvDecision::Allowed:
        return "allowed";
    case TvDecision::Denied:
        return "denied";
    case TvDecision::Waiting:
        return "waiting";
    case TvDecision::TimedOut:
        return "timed out";
    case TvDecision::Unknown:
        return "unknown";
    }
    return "unknown";
}

std::string AnswerHexPrefix(std::string_view bytes) {
    constexpr std::size_t kShown = 32;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    if (bytes.size() > kShown)
        out += "\xe2\x80\xa6"; // …
    return out;
}

std::string BuildTvAnswer(std::string_view payload) {
    std::string out(1, static_cast<char>(kAnswerType));
    AppendField(out, kTvAnswerId);
    AppendField(out, payload);
    return out;
}

} // namespace rimbota
