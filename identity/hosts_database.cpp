/*
 * Settles a host name from the texts of nsswitch.conf and the hosts file, without the system's
 * resolver. Both rules walk their text with ForEachLine and take words off each line with
 * NextWord. They answer only the plain case and otherwise return false or nothing.
 */
#include "identity/hosts_database.h"

#include "base/numbers.h"
#include "base/text.h"

namespace rimbota {
namespace {

// '\r' counts as blank, so lines ending in "\r\n" leave no stray character on their last word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Calls each(line) for every line of text, its comment cut off.
template <typename Each> void ForEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without '\n' is handled apart: npos + 1 would wrap to 0, take nothing off
        // and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        each(line);
    }
}

// The next blank-separated word of line, taken off it; empty at the end.
std::string_view NextWord(std::string_view& line) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    const std::string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

// Four decimal numbers of 0-255 joined by dots, without leading zeros: the
// form the system's hosts-file reader takes as an IPv4 address (where the
// TV sender takes "010" as 10, this one takes it as no address).
std::optional<std::array<std::uint8_t, 4>> DottedQuad(std::string_view text) {
    const std::optional<std::uint32_t> a = ParseDottedQuad(text, LeadingZeros::Refused);
    if (!a)
        return std::nullopt;
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(*a >> 24), static_cast<std::uint8_t>(*a >> 16),
        static_cast<std::uint8_t>(*a >> 8), static_cast<std::uint8_t>(*a)};
}

} // namespace

bool HostsFileComesFirst(std::string_view nsswitch) {
    int hostsLines = 0;
    bool filesFirst = false;
    ForEachLine(nsswitch, [&](std::string_view line) {
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != ':')
            ++i;
        // The word ends at a blank or a colon, so "hosts:files" and "hosts : files" both read as
        // "hosts".
        const std::string_view database = line.substr(start, i - start);
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (database != "hosts" || i == line.size() || line[i] != ':')
            return;
        line.remove_prefix(i + 1);
        ++hostsLines;
        const std::string_view first = NextWord(line);
        const std::string_view second = NextWord(line);
        // "files dns" and "files" alone pass; "files [NOTFOUND=return] dns" does not, as its
        // second word is an action on the first source.
        filesFirst = first == "files" && (second.empty() || second.front() != '[');
    });
    // With two hosts lines filesFirst tells only of the later one, so the count must be exactly
    // one.
    return hostsLines == 1 && filesFirst;
}

std::optional<std::array<std::uint8_t, 4>> OnlyIPv4InHostsFile(std::string_view hosts,
                                                               std::string_view name) {
    if (name.empty())
        return std::nullopt;
    std::optional<std::array<std::uint8_t, 4>> found;
    bool several = false;
    ForEachLine(hosts, [&](std::string_view line) {
        const std::optional<std::array<std::uint8_t, 4>> address = DottedQuad(NextWord(line));
        if (!address)
            return;
        for (std::string_view n = NextWord(line); !n.empty(); n = NextWord(line)) {
            if (SameAsciiName(n, name)) {
                // Looks at found before it is overwritten. A second matching line counts as
                // several even if it repeats the same address.
                several = several || found.has_value();
                found = address;
                // Leaves this line only, so a name written twice on one line counts once.
                return;
            }
        }
    });
    if (several)
        return std::nullopt;
    return found;
}

} // namespace rimbota
