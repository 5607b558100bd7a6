/*
 * Turns text into numbers with no partial results: text that breaks a rule anywhere gives nothing,
 * which the caller can tell apart from a valid 0.
 */
#include "base/numbers.h"

#include "base/text.h"

namespace rimbota {

std::optional<long> ParseDecimal(std::string_view text, long min, long max) {
    if (!AllDigits(text) || text.size() > 18)
        return std::nullopt;
    long v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text, LeadingZeros zeros) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part != 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        // Takes up to four digits so that a part such as 1234 is seen as too long below, while
        // value cannot pass 9999.
        while (digits < text.size() && IsAsciiDigit(text[digits]) && digits < 4)
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255 ||
            (zeros == LeadingZeros::Refused && digits > 1 && text.front() == '0'))
            return std::nullopt;
        text.remove_prefix(digits);
        address = (address << 8) | value;
    }
    if (!text.empty())
        return std::nullopt;
    return address;
}

} // namespace rimbota
