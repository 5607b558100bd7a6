#pragma once

// What a TV says back on a command's connection: frames of the same shape as
// ours (a type byte, a 16-bit little-endian length and an identifier, a
// 16-bit little-endian length and a payload), back to back. The payload says
// whether this remote may send keys.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

enum class TvDecision {
    None,     // nothing was said
    Allowed,  // this remote may send keys
    Denied,   // the TV refuses this remote
    Waiting,  // the TV is asking its user whether to allow this remote
    TimedOut, // the TV's question timed out or was cancelled
    Unknown,  // an answer of another kind
};

struct TvAnswerFrame {
    unsigned char type = 0;
    std::string appId;
    std::string payload;
    TvDecision meaning = TvDecision::Unknown;
};

// The frames at the start of bytes, each complete; used counts the bytes they
// took. An incomplete last frame is left unread (more may arrive). Nothing is
// ever read outside bytes.
struct TvAnswers {
    std::vector<TvAnswerFrame> frames;
    std::size_t used = 0;
};
TvAnswers DecodeTvAnswers(std::string_view bytes);

// What one payload means.
TvDecision ClassifyTvPayload(std::string_view payload);

// What a whole answer comes to: the last allowed, denied or timed-out frame;
// else waiting when the TV asked; else unknown when it said anything; else none.
TvDecision Decide(const std::vector<TvAnswerFrame>& frames);

// Whether the TV said, in any of frames, that it asks its user; true also
// when its decision came in the same read.
bool Asked(const std::vector<TvAnswerFrame>& frames);

// Whether nothing more is to be waited for once the TV said this.
bool IsFinal(TvDecision decision);

// "allowed", "denied", "waiting", "timed out", "unknown", "none".
std::string_view DecisionName(TvDecision decision);

// The first bytes of an answer nobody understood, in lower-case hex, for a
// person to read: at most 32 bytes, then "…" when there were more.
std::string AnswerHexPrefix(std::string_view bytes);

// The answer frame a TV sends with payload (type 0x02, identifier "iapp.samsung").
std::string BuildTvAnswer(std::string_view payload);

namespace tv_payload {
using namespace std::string_view_literals;
inline constexpr std::string_view kAllowed = "\x64\x00\x01\x00"sv;
inline constexpr std::string_view kDenied = "\x64\x00\x00\x00"sv;
inline constexpr std::string_view kWaiting = "\x0A\x00\x02\x00\x00\x00"sv;
inline constexpr std::string_view kTimedOut = "\x65\x00"sv;
} // namespace tv_payload

} // namespace rimbota
