#pragma once

// Writing one-object-per-line JSON for the tools' output.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rimbota::json {

// A JSON string literal for bytes: valid UTF-8 passes through (control
// characters escaped); every byte that is not part of valid UTF-8 is written
// as U+FFFD, the replacement character.
std::string Quote(std::string_view bytes);

// {"k1":v1,"k2":v2,...} with every value a string. A value that is not valid
// UTF-8 is followed by "<key>_hex" holding its exact bytes as hexadecimal, so
// no value is ever mistaken for another: a field without its _hex companion
// is exactly the UTF-8 text shown.
std::string Object(const std::vector<std::pair<std::string_view, std::string>>& fields);

std::string Hex(std::string_view bytes);

// Builds one object field by field, with the same rules as Object.
class ObjectWriter {
public:
    ObjectWriter& Text(std::string_view name, std::string_view value);
    ObjectWriter& Bool(std::string_view name, bool value);
    ObjectWriter& Number(std::string_view name, long value);
    std::string Done() const { return m_out + "}"; }

private:
    void Name(std::string_view name);
    std::string m_out = "{";
};

} // namespace rimbota::json
