/*
 * Builds the byte strings sent to the TV by nesting length-prefixed fields: a text becomes a
 * Base64 item, items behind a marker form a payload, and a type byte, an app id and the payload
 * form a frame. The authentication frame comes first; for keys and texts the confirmation frame
 * and the command follow. A field that is too long throws before anything is returned, so a caller
 * gets a whole message or none.
 */
#include "remote/messages.h"

#include "remote/base64.h"

namespace rimbota {
namespace {

void AppendLength(std::string& out, std::size_t length) {
    if (length > kMaxFieldLength)
        throw MessageTooLong(length);
    // Low byte first: a length of 300 (0x012C) goes out as 2C 01.
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
}

void AppendField(std::string& out, std::string_view bytes) {
    AppendLength(out, bytes.size());
    out.append(bytes);
}

// The length counts the Base64 characters, about a third more than the bytes of the text. The
// enclosing payload has to fit the same limit with its marker and inner length bytes included, so
// the longest usable text is well below 65535 bytes.
void AppendBase64Item(std::string& out, std::string_view text) {
    AppendField(out, Base64Encode(text));
}

void AppendFrame(std::string& out, char type, std::string_view appId, std::string_view payload) {
    out.push_back(type);
    AppendField(out, appId);
    AppendField(out, payload);
}

std::string AuthenticationFrame(const TIdentity& identity, std::size_t room) {
    std::string auth(frame::kAuthMarker);
    AppendBase64Item(auth, identity.PcAddress);
    AppendBase64Item(auth, identity.PcId);
    AppendBase64Item(auth, identity.DisplayName);
    std::string out;
    out.reserve(24 + auth.size() + room);
    AppendFrame(out, frame::kTypeCommand, AppId, auth);
    return out;
}

// Authentication and confirmation frames, the same two for keys and texts.
std::string Preamble(const TIdentity& identity) {
    std::string out = AuthenticationFrame(identity, 26 + 64);
    AppendFrame(out, frame::kTypeCommand, AppId, frame::kConfirmPayload);
    return out;
}

} // namespace

MessageTooLong::MessageTooLong(std::size_t length)
    : std::length_error("The message cannot be encoded: a field of " + std::to_string(length) +
                        " bytes is longer than the 65535 bytes a length field can count") {}

std::string BuildKeyMessage(std::string_view keyName, const TIdentity& identity) {
    std::string payload(frame::kKeyMarker);
    AppendBase64Item(payload, keyName);
    std::string out = Preamble(identity);
    AppendFrame(out, frame::kTypeCommand, TvAppId, payload);
    return out;
}

std::string BuildPairingMessage(const TIdentity& identity) {
    return AuthenticationFrame(identity, 0);
}

std::string BuildTextMessage(std::string_view text, const TIdentity& identity) {
    std::string payload(frame::kTextMarker);
    AppendBase64Item(payload, text);
    std::string out = Preamble(identity);
    AppendFrame(out, frame::kTypeText, AppId, payload);
    return out;
}

} // namespace rimbota
