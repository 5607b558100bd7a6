#pragma once

// What the tools print goes through C's standard streams: the C++ ones would
// cost every run their set-up (locales, facets) for nothing a tool needs.

#include <cstdio>
#include <string_view>

namespace rimbota::cli {

inline void Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A whole line, flushed: a script may read each one as it comes.
inline void PrintLine(std::string_view text) {
    Print(text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// To standard error, after what standard output holds so far, and at once
// (Windows buffers standard error too when it is not a console).
inline void PrintError(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace rimbota::cli
