#pragma once

// The command-line grammar both tools share: getopt_long, so --opt=value,
// --opt value, -- and bundled short options work as users know them, with
// messages in the program's name and exit status 2 for every usage error.

#include "base/text.h"
#include "cli/exit_status.h"

#include <chrono>
#include <getopt.h>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota::cli {

inline constexpr int kUsageError = exit_status::kUsage;

// Prints "<program>: <message>" and "Try '<program> --help'." on standard
// error; returns kUsageError.
int UsageError(std::string_view program, std::string_view message);

// Calls handle(option, value) for each option in argv in order (value is
// empty for an option without one) and leaves optind at the first operand.
// handle returns nothing to go on, or an exit status to stop with. Unknown
// options and missing values stop with a usage error.
template <typename Handle>
std::optional<int> ParseOptions(int argc, char** argv, std::string_view program,
                                const char* shortOptions, const option* longOptions,
                                Handle handle) {
    opterr = 0;
    optind = 1;
    const std::string optstring = std::string(":") + shortOptions;
    for (;;) {
        const int c = getopt_long(argc, argv, optstring.c_str(), longOptions, nullptr);
        if (c == -1)
            return std::nullopt;
        // The word the failing option came in (getopt has moved past it).
        const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (c == '?') {
            if (given.rfind("--", 0) == 0 && optopt != 0)
                return UsageError(program, "option '" + given.substr(0, given.find('=')) +
                                               "' doesn't allow an argument");
            if (given.rfind("--", 0) == 0)
                return UsageError(program, "unrecognized option '" + given + "'");
            return UsageError(program,
                              std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        }
        if (c == ':') {
            if (optopt != 0 && given.rfind("--", 0) != 0)
                return UsageError(program, std::string("option requires an argument -- '") +
                                               static_cast<char>(optopt) + "'");
            return UsageError(program, "option '" + given.substr(0, given.find('=')) +
                                           "' requires an argument");
        }
        if (std::optional<int> status = handle(c, optarg ? std::string(optarg) : std::string()))
            return status;
    }
}

// A length of time as the tools take it: seconds, with decimals ("30",
// "1.5", "2s"), or milliseconds behind "ms" ("1500ms"); nothing for any
// other text, for less than a millisecond of a non-zero time, or outside
// min to max.
std::optional<std::chrono::milliseconds>
ParseDuration(std::string_view text, std::chrono::milliseconds min, std::chrono::milliseconds max);

using rimbota::DurationText;

} // namespace rimbota::cli
