#pragma once

// Hexadecimal digits, written and read. Kept in the bottom library because
// the adapter id, the sender's messages and the tools' output all use them.

#include <optional>
#include <string>
#include <string_view>

namespace rimbota::hex {

enum class Case { Upper, Lower };

// Appends the two digits of byte.
void AppendByte(std::string& out, unsigned char byte, Case letters);

// Every byte as two digits.
std::string Encode(std::string_view bytes, Case letters = Case::Lower);

// The value of one digit (either case); -1 for any other character.
int DigitValue(char c);

// The bytes an even number of digits stand for; nothing for anything else.
std::optional<std::string> Decode(std::string_view digits);

} // namespace rimbota::hex
