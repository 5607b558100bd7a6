// The TV-answer decoder: it never crashes or reads out of bounds, what it
// takes is whole frames that build the very same bytes again, and what it
// leaves is no whole frame.

#include "remote/tv_answer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Encode(const rimbota::TvAnswerFrame& f) {
    std::string out(1, static_cast<char>(f.type));
    for (const std::string& field : {f.appId, f.payload}) {
        if (field.size() > 0xFFFF)
            std::abort();
        out.push_back(static_cast<char>(field.size() & 0xFF));
        out.push_back(static_cast<char>(field.size() >> 8));
        out += field;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const rimbota::TvAnswers a = rimbota::DecodeTvAnswers(bytes);
    if (a.used > bytes.size())
        std::abort();
    std::string again;
    for (const rimbota::TvAnswerFrame& f : a.frames) {
        if (f.meaning != rimbota::ClassifyTvPayload(f.payload))
            std::abort();
        again += Encode(f);
    }
    if (again != bytes.substr(0, a.used))
        std::abort();
    // The rest holds no whole frame: decoding it alone takes nothing.
    if (rimbota::DecodeTvAnswers(std::string_view(bytes).substr(a.used)).used != 0)
        std::abort();
    rimbota::Decide(a.frames);
    return 0;
}
