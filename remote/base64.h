#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

// Standard Base64 (RFC 4648 section 4) with "=" padding and no line breaks.
std::string Base64Encode(std::string_view data);

// The strict inverse: only canonical Base64 (the exact text Base64Encode
// gives) is accepted, so whatever decodes re-encodes to the same text.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace rimbota
