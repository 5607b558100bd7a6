#pragma once

// The messages a Samsung TV's network remote service takes: three frames
// (authentication, confirmation, then a key or a text frame), back to back.

#include "identity/identity.h"
#include "remote/frames.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace rimbota {

// Every length field is 16-bit little-endian, so a field holds at most this.
inline constexpr std::size_t kMaxFieldLength = 0xFFFF;

// Raised when a field of the message would be longer than a length field can
// count; nothing can be sent then.
class MessageTooLong : public std::length_error {
public:
    explicit MessageTooLong(std::size_t length);
};

std::string BuildKeyMessage(std::string_view keyName, const TIdentity& identity);
// The authentication frame alone: asks the TV to allow this remote, sends no key.
std::string BuildPairingMessage(const TIdentity& identity);
std::string BuildTextMessage(std::string_view text, const TIdentity& identity);

} // namespace rimbota
