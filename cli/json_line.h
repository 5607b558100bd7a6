#pragma once

// Writing the simulator's one-object-per-line JSON output.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rimbota::json {

// A JSON string literal for bytes: valid UTF-8 passes through (control
// characters escaped); when the bytes are not valid UTF-8, every byte of
// 0x80 and above is written as \u00XX.
std::string Quote(std::string_view bytes);

// {"k1":v1,"k2":v2,...} with every value a string.
std::string Object(const std::vector<std::pair<std::string_view, std::string>>& fields);

std::string Hex(std::string_view bytes);

} // namespace rimbota::json
