#include "cli/command_line.h"

#include "cli/output.h"

#include <string>

namespace rimbota::cli {

int UsageError(std::string_view program, std::string_view message) {
    PrintError(std::string(program) + ": " + std::string(message) + "\nTry '" +
               std::string(program) + " --help'.\n");
    return kUsageError;
}

std::optional<long> ParseNumber(std::string_view text, long min, long max) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

} // namespace rimbota::cli
