/*
 * Compares, trims, joins, checks and formats text byte by byte, without a locale. TrimBlanks
 * returns a view into its argument, so that text must outlive the result; the functions that build
 * text return strings of their own.
 */
#include "base/text.h"

#include <algorithm>

namespace rimbota {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

bool SameAsciiName(std::string_view a, std::string_view b) {
    // The sizes are compared first, as std::equal takes no end for b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

bool AllDigits(std::string_view s) {
    // all_of is true for an empty range, hence the separate check.
    return !s.empty() && std::all_of(s.begin(), s.end(), IsAsciiDigit);
}

std::string Printable(std::string_view s) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Unsigned, so that bytes from 0x80 up don't count as control characters where char is
        // signed.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kDigits[u >> 4];
            out += kDigits[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DurationText(std::chrono::milliseconds d) {
    const long long ms = d.count();
    // Seconds are used only where one decimal is exact: 1500 gives "1.5 s", 1550 stays "1550 ms".
    if (ms < 1000 || ms % 100 != 0)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        text += '.';
        text += std::to_string(ms % 1000 / 100);
    }
    return text + " s";
}

bool IsBrowsableUrl(std::string_view url) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://"})
        if (url.size() > scheme.size() && SameAsciiName(url.substr(0, scheme.size()), scheme))
            rest = url.substr(scheme.size());
    if (rest.empty() || rest.front() == '/' || rest.size() > 2048)
        return false;
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return true;
}

} // namespace rimbota
