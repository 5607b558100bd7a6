#pragma once

// Small text helpers every library below the remote shares: ASCII only, on
// the C++ library alone (no OS calls, no locale).

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rimbota {

constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a and b are the same name: ASCII letters match in either case,
// every other byte only itself (the rule of settings, hosts-file and HTTP
// header names alike).
bool SameAsciiName(std::string_view a, std::string_view b);

// s without the blanks (spaces and tabs) at either end.
std::string_view TrimBlanks(std::string_view s);

// Whether s is one or more decimal digits and nothing else.
bool AllDigits(std::string_view s);

// s as a message can show it: every ASCII control character (line ends,
// NUL, which would end a message, DEL) written as \xNN. Other bytes stay.
std::string Printable(std::string_view s);

// The parts one after the other, in one string made once. (GCC 12 warns
// falsely of overlapping copies, -Wrestrict, where a literal is added in
// front of a temporary string; this writes such texts without that.)
std::string Concat(std::initializer_list<std::string_view> parts);

// Whether url is an address a browser opens: http:// or https://, then a
// host, with no blanks or control characters, at most 2 KiB after the scheme.
bool IsBrowsableUrl(std::string_view url);

// A duration for people: "2 s", "1.5 s", "250 ms".
std::string DurationText(std::chrono::milliseconds d);

} // namespace rimbota
