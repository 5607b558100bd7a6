#include "settings/ini_text.h"

#include "base/text.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace rimbota {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A UTF-8 byte-order mark, as some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The mark at the start of text, if there is one (and text is left without it).
std::string_view TakeByteOrderMark(std::string_view& text) {
    if (text.substr(0, kByteOrderMark.size()) != kByteOrderMark)
        return {};
    text.remove_prefix(kByteOrderMark.size());
    return kByteOrderMark;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    return TrimBlanks(s);
}

bool SameName(std::string_view a, std::string_view b) {
    return SameAsciiName(a, b);
}

// One physical line: its content and the line end that followed it (CR LF, LF,
// CR, or nothing for a last line without one).
struct Line {
    std::string_view content;
    std::string_view end;
};

// The lines of a text one after the other, without copying or collecting
// them: one pass over the bytes.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : m_text(text) {}

    bool Next(Line& line) {
        if (m_pos >= m_text.size())
            return false;
        const char* begin = m_text.data() + m_pos;
        const std::size_t left = m_text.size() - m_pos;
        // The line ends at the first LF, or at a CR before it (CR LF, or a
        // CR alone as a line end of its own).
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', left));
        const std::size_t upTo = lf ? static_cast<std::size_t>(lf - begin) : left;
        const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', upTo));
        std::size_t length = upTo;
        std::size_t endLength = lf ? 1 : 0;
        if (cr) {
            length = static_cast<std::size_t>(cr - begin);
            endLength = (lf && cr + 1 == lf) ? 2 : 1;
        }
        line.content = std::string_view(begin, length);
        line.end = std::string_view(begin + length, endLength);
        m_pos += length + endLength;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    LineCursor cursor(text);
    for (Line line; cursor.Next(line);)
        lines.push_back(line);
    return lines;
}

// Whether a line can be a section header: its first non-blank is "[".
bool MayOpenSection(std::string_view content) {
    for (char c : content) {
        if (!IsBlank(c))
            return c == '[';
    }
    return false;
}

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // raw value, trimmed (keys only)
};

Parsed ParseLine(std::string_view content) {
    std::string_view s = Trim(content);
    if (s.empty() || s.front() == ';')
        return {};
    if (s.front() == '[') {
        std::size_t close = s.find(']');
        if (close == std::string_view::npos)
            return {};
        return {LineKind::Section, Trim(s.substr(1, close - 1)), {}};
    }
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {LineKind::Key, Trim(s.substr(0, eq)), Trim(s.substr(eq + 1))};
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    TakeByteOrderMark(text);
    bool seenSection = false;
    bool inSection = false;
    LineCursor cursor(text);
    for (Line line; cursor.Next(line);) {
        if (!inSection && !MayOpenSection(line.content))
            continue; // a key outside the section, a comment, anything else
        Parsed p = ParseLine(line.content);
        if (p.kind == LineKind::Section) {
            if (inSection)
                return std::nullopt; // the first section of that name is the one read
            inSection = !seenSection && SameName(p.name, section);
            seenSection = seenSection || inSection;
        } else if (p.kind == LineKind::Key && inSection && SameName(p.name, key)) {
            return std::string(Unquote(p.value));
        }
    }
    return std::nullopt;
}

bool SameIniName(std::string_view a, std::string_view b) {
    return SameAsciiName(a, b);
}

std::vector<std::string> IniSectionNames(std::string_view text) {
    std::vector<std::string> names;
    for (IniSectionValues& s : ReadIniSections(text, {}, {}))
        names.push_back(std::move(s.name));
    return names;
}

namespace {

// Section names as the file spells them (views into its text), matched in
// any ASCII letter case: nothing is copied to tell a name seen before.
struct AnyCaseHash {
    std::size_t operator()(std::string_view s) const {
        std::size_t h = 14695981039346656037u; // FNV-1a
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211u;
        return h;
    }
};
struct AnyCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameName(a, b); }
};

} // namespace

std::vector<IniSectionValues> ReadIniSections(std::string_view text, std::string_view prefix,
                                              const std::vector<std::string_view>& keys) {
    TakeByteOrderMark(text);
    std::vector<IniSectionValues> sections;
    std::unordered_set<std::string_view, AnyCaseHash, AnyCaseEqual> seen; // the names so far
    IniSectionValues* current = nullptr; // nullptr outside a section that is read
    LineCursor cursor(text);
    for (Line line; cursor.Next(line);) {
        if (!current && !MayOpenSection(line.content))
            continue;
        const Parsed p = ParseLine(line.content);
        if (p.kind == LineKind::Section) {
            current = nullptr;
            // The first section of a name is the one read.
            if (!seen.insert(p.name).second || !SameName(p.name.substr(0, prefix.size()), prefix))
                continue;
            sections.push_back({std::string(p.name), {}});
            sections.back().values.resize(keys.size());
            current = &sections.back();
        } else if (p.kind == LineKind::Key && current) {
            for (std::size_t k = 0; k < keys.size(); ++k)
                if (!current->values[k] && SameName(p.name, Trim(keys[k])))
                    current->values[k] = std::string(Unquote(p.value));
        }
    }
    return sections;
}

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    const std::string_view mark = TakeByteOrderMark(text);
    const std::vector<Line> lines = SplitLines(text);

    // Find the first section of that name, the key line inside it, and the
    // last line of the section that is not blank (where a new key goes, as
    // the profile functions put it: after comments and other lines of the
    // section too, before the blank lines that set off the next one).
    std::size_t sectionLine = lines.size();
    std::size_t keyLine = lines.size();
    std::size_t lastKeyLine = lines.size();
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Parsed p = ParseLine(lines[i].content);
        if (p.kind == LineKind::Section) {
            if (inSection)
                break;
            if (sectionLine == lines.size() && SameName(p.name, section)) {
                sectionLine = i;
                lastKeyLine = i;
                inSection = true;
            }
        } else if (inSection && !Trim(lines[i].content).empty()) {
            lastKeyLine = i;
            if (p.kind == LineKind::Key && keyLine == lines.size() && SameName(p.name, key))
                keyLine = i;
        }
    }

    std::string out;
    out.reserve(mark.size() + text.size() + section.size() + key.size() + value.size() + 8);
    out.append(mark); // kept where it was
    auto appendLine = [&out](const Line& line) {
        out.append(line.content);
        out.append(line.end);
    };
    auto appendKey = [&out](std::string_view k, std::string_view v) {
        out.append(k);
        out.push_back('=');
        out.append(v);
        out.append(kLineEnd);
    };

    if (sectionLine == lines.size()) {
        for (const Line& line : lines)
            appendLine(line);
        if (!lines.empty() && lines.back().end.empty())
            out.append(kLineEnd);
        out.push_back('[');
        out.append(section);
        out.push_back(']');
        out.append(kLineEnd);
        appendKey(key, value);
        return out;
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == keyLine) {
            // Keep the file's own spelling of the key name.
            appendKey(ParseLine(lines[i].content).name, value);
            continue;
        }
        appendLine(lines[i]);
        if (keyLine == lines.size() && i == lastKeyLine) {
            if (lines[i].end.empty())
                out.append(kLineEnd);
            appendKey(key, value);
        }
    }
    return out;
}

} // namespace rimbota
