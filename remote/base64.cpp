/*
 * Turns each three bytes into four characters and back by shifting bits through one alphabet and a
 * reverse table derived from it at compile time. The encoder pads the last group; the decoder
 * takes padding nowhere else and refuses unused bits that are set, which keeps the two functions
 * exact inverses.
 */
#include "remote/base64.h"

#include <array>
#include <cstdint>

namespace rimbota {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet keep -1. That includes "=", so misplaced padding is refused like
// any other stray character.
constexpr std::array<std::int8_t, 256> MakeReverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr std::array<std::int8_t, 256> kReverse = MakeReverse();

} // namespace

std::string Base64Encode(std::string_view data) {
    std::string out;
    // Counts a started group as whole: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(data[i]);
        const auto b1 = static_cast<unsigned char>(data[i + 1]);
        const auto b2 = static_cast<unsigned char>(data[i + 2]);
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out.push_back(kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)]);
        out.push_back(kAlphabet[b2 & 0x3F]);
    }
    const std::size_t rest = data.size() - i;
    // One byte left gives two characters and "==", two give three and "=". For "M" (0x4D) the
    // indexes are 19 and 16, so the text is "TQ==".
    if (rest != 0) {
        const auto b0 = static_cast<unsigned char>(data[i]);
        const auto b1 = rest == 2 ? static_cast<unsigned char>(data[i + 1]) : 0u;
        out.push_back(kAlphabet[b0 >> 2]);
        out.push_back(kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        out.push_back(rest == 2 ? kAlphabet[(b1 & 0x0F) << 2] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (pad == 1 && text[i + 2] == '=')
            return std::nullopt; // "x=y=" is no padding
        std::uint32_t group = 0;
        for (int k = 0; k < 4 - pad; ++k) {
            const std::int8_t v =
                kReverse[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
            if (v < 0)
                return std::nullopt;
            // The characters fill 24 bits from the top, with shifts of 18, 12, 6 and 0. In "TR=="
            // the R leaves 0x1000 in the low 16 bits, so the check below refuses it.
            group |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
        // Bits below the last encoded byte must be zero for the text to be canonical.
        if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        out.push_back(static_cast<char>(group >> 16));
        if (pad < 2)
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (pad < 1)
            out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

} // namespace rimbota
