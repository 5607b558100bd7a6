// The settings text: parse, write one key, parse again. The key reads back,
// and every other line keeps its bytes.
//
// Input: section NUL key NUL value NUL file-content.

#include "settings/ini_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, stop - pos));
        pos = stop +
              ((text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

bool PlainName(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        const std::size_t nul = input.find('\0');
        if (nul == std::string_view::npos)
            return 0;
        part = input.substr(0, nul);
        input.remove_prefix(nul + 1);
    }
    const std::string_view section = parts[0], key = parts[1], value = parts[2], before = input;
    // The program writes names of its own and refuses values with line breaks or NUL.
    if (!PlainName(section) || !PlainName(key) ||
        value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return 0;

    (void)rimbota::FindIniValue(before, section, key);
    const bool existed = rimbota::FindIniValue(before, section, key).has_value();
    const std::string after = rimbota::SetIniValue(before, section, key, value);

    // The key reads back: without surrounding blanks and one pair of quotes.
    std::string_view expected = Trim(value);
    if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
        expected.back() == expected.front())
        expected = expected.substr(1, expected.size() - 2);
    const auto read = rimbota::FindIniValue(after, section, key);
    Check(read && *read == expected);

    // A byte-order mark at the start is no line, and is kept where it was.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const bool marked = before.substr(0, kMark.size()) == kMark;
    Check(marked == (std::string_view(after).substr(0, kMark.size()) == kMark));
    const std::string_view beforeLines = marked ? before.substr(kMark.size()) : before;
    const std::string_view afterLines =
        marked ? std::string_view(after).substr(kMark.size()) : std::string_view(after);

    // Every other line as it was: one line replaced, or one or two lines added.
    const auto a = Lines(beforeLines), b = Lines(afterLines);
    if (existed) {
        Check(a.size() == b.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            changed += a[i] != b[i];
        Check(changed <= 1);
    } else {
        Check(b.size() == a.size() + 1 || b.size() == a.size() + 2);
        std::size_t i = 0, j = 0, skipped = 0;
        while (i < a.size() && j < b.size()) {
            if (a[i] == b[j]) {
                ++i, ++j;
            } else {
                ++j, ++skipped;
            }
        }
        Check(i == a.size() && skipped + (b.size() - j) == b.size() - a.size());
    }
    return 0;
}
