#pragma once

// Reads a key or text message back into its values: for the TV simulator and
// for checking what went out. Malformed input is rejected with a reason;
// nothing is read beyond the input.

#include "identity/identity.h"

#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

struct DecodedMessage {
    TIdentity identity;              // the three texts of the authentication frame
    std::optional<std::string> key;  // set for a key message
    std::optional<std::string> text; // set for a text message
    // Neither is set for a pairing request: the authentication frame alone.
    bool PairingRequest() const { return !key && !text; }
};

struct DecodeResult {
    std::optional<DecodedMessage> message; // set when the input is a well-formed message
    std::string error;                     // why not, otherwise
};

// Decodes exactly one message. When trailingLineEnd is set, the message must
// be followed by CR LF and nothing else, as it is on the wire.
DecodeResult DecodeMessage(std::string_view bytes, bool trailingLineEnd = false);

} // namespace rimbota
