#pragma once

// Reading and editing profile (INI) text in memory, with the rules of the
// classic Windows profile functions: names match in any letter case, blanks
// around names and values are dropped, one matching pair of quotes around a
// value is removed, the first of duplicate sections or keys wins, and lines
// that are neither a section header nor key=value are kept untouched. A
// UTF-8 byte-order mark at the start is passed over, and kept by edits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota {

// The value of key in section, or nothing when the section or key is missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// Whether two section or key names are the same name: ASCII letters match in
// either case.
bool SameIniName(std::string_view a, std::string_view b);

// The names of the sections in text, in file order, each once (as first spelt).
std::vector<std::string> IniSectionNames(std::string_view text);

// One section of a text and the values of the keys asked for in it.
struct IniSectionValues {
    std::string name;                               // as first spelt
    std::vector<std::optional<std::string>> values; // one per key asked for
};

// Every section of text whose name starts with prefix (in any letter case),
// in file order, each once, with the values of keys as FindIniValue reads
// them: one pass over the text, however many sections it has.
std::vector<IniSectionValues> ReadIniSections(std::string_view text, std::string_view prefix,
                                              const std::vector<std::string_view>& keys);

// text with key in section set to value: an existing key's line is replaced in
// place, a new key goes after the last line of its section that is not blank, a new section
// goes at the end. Line ends written are CR LF; other lines stay byte for byte.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace rimbota
