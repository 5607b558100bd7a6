/*
 * Writes control characters as visible escapes and tests for them; both functions rely on
 * IsControl, so they agree on what counts as one.
 */
#include "cli/plain_text.h"

#include <algorithm>

namespace rimbota::cli {
namespace {

bool IsControl(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

} // namespace

std::string Shown(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsControl(c)) {
            out.push_back(c);
            continue;
        }
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            const auto b = static_cast<unsigned char>(c);
            out += "\\x";
            // High half first: byte 0x1B becomes \x1b.
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 0x0F]);
        }
        }
    }
    return out;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControl);
}

} // namespace rimbota::cli
