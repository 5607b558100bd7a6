/*
 * Turns bytes into pairs of hex digits, high digit first, and back. Encode writes one letter case
 * through AppendByte, while Decode reads either case through DigitValue, so it restores what
 * Encode wrote.
 */
#include "identity/hex.h"

namespace rimbota::hex {
namespace {

constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";

} // namespace

void AppendByte(std::string& out, unsigned char byte, Case letters) {
    const char* digits = letters == Case::Upper ? kUpper : kLower;
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

std::string Encode(std::string_view bytes, Case letters) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendByte(out, static_cast<unsigned char>(c), letters);
    return out;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Decode(std::string_view digits) {
    // Empty input is even: it gives an empty string, not nothing.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int hi = DigitValue(digits[i]);
        const int lo = DigitValue(digits[i + 1]);
        // One bad digit drops the bytes decoded so far.
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "3C" gives 3 * 16 + 12 = 60.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

} // namespace rimbota::hex
