/*
 * Reports command-line errors and turns duration text into milliseconds with integer arithmetic
 * alone. ParseDuration strips the unit, splits at the point, adds up both parts and checks the
 * range last; it returns nothing for bad text and prints no message, leaving the wording to its
 * caller.
 */
#include "cli/command_line.h"

#include "base/numbers.h"
#include "cli/output.h"

#include <string>

namespace rimbota::cli {

int UsageError(std::string_view program, std::string_view message) {
    PrintError(std::string(program) + ": " + std::string(message) + "\nTry '" +
               std::string(program) + " --help'.\n");
    return kUsageError;
}

std::optional<std::chrono::milliseconds>
ParseDuration(std::string_view text, std::chrono::milliseconds min, std::chrono::milliseconds max) {
    bool millis = false;
    // "ms" is tried before "s" because "1500ms" ends in both.
    if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
        millis = true;
        text.remove_suffix(2);
    } else if (text.size() > 1 && text.back() == 's') {
        text.remove_suffix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // "1." and ".5" are taken as people write them; "." alone is not.
    if ((whole.empty() && fraction.empty()) || whole.size() > 9 ||
        (point != std::string_view::npos && millis))
        return std::nullopt;
    const std::optional<long> units = whole.empty() ? 0L : ParseDecimal(whole, 0, 999999999);
    if (!units)
        return std::nullopt;
    long ms = millis ? *units : *units * 1000;
    long scale = 100;
    bool below = false; // digits past the millisecond
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "1.2345" becomes 1000 + 200 + 30 + 4; by then scale is 0, so the 5 is dropped and just
        // sets below.
        if (scale > 0)
            ms += (c - '0') * scale;
        else
            below = below || c != '0';
        scale /= 10;
    }
    // "0.0004" is refused rather than rounded to zero, while "0" goes on to the range check.
    if (below && ms == 0)
        return std::nullopt;
    const std::chrono::milliseconds d(ms);
    if (d < min || d > max)
        return std::nullopt;
    return d;
}

} // namespace rimbota::cli
