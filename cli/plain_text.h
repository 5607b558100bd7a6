#pragma once

// Texts from the network, from files or from the user, made safe to print on
// a terminal: a control character in them would move the cursor, end a line
// or split a column, so that one value could pass for two.

#include <string>
#include <string_view>

namespace rimbota::cli {

// text with every control character (C0 and DEL) written as an escape:
// "\t", "\n", "\r", or "\x01" and the like. Everything else is kept as it is.
std::string Shown(std::string_view text);

// Whether text holds a control character.
bool HasControlCharacter(std::string_view text);

} // namespace rimbota::cli
