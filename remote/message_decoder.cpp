/*
 * Takes a message apart into the identity and, if present, a key name or a text, and returns
 * either the whole result or a reason. One Reader walks the message frame by frame, and a separate
 * one walks each structured payload, so a length inside a payload cannot reach past that payload.
 * The order of frames is fixed: authentication alone, or authentication, confirmation and then one
 * key or text frame.
 */
#include "remote/message_decoder.h"

#include "remote/base64.h"
#include "remote/frames.h"

namespace rimbota {
namespace {

// A bounds-checked reader; every failure leaves a reason.
class Reader {
public:
    // Keeps a view, not a copy, so the bytes must outlive the reader and the fields taken from it.
    explicit Reader(std::string_view data) : m_data(data) {}

    bool Byte(unsigned char& b, const char* what) {
        if (m_pos >= m_data.size())
            return Fail(std::string("truncated before ") + what);
        b = static_cast<unsigned char>(m_data[m_pos++]);
        return true;
    }
    bool Field(std::string_view& out, const char* what) {
        unsigned char lo = 0;
        unsigned char hi = 0;
        if (!Byte(lo, what) || !Byte(hi, what))
            return false;
        // The low byte comes first: 0x04 0x01 means 4 + 256 = 260. Two bytes limit a field to
        // 65535.
        const std::size_t length = lo | (static_cast<std::size_t>(hi) << 8);
        // Comparing with what is left cannot wrap around, because m_pos never passes the size.
        if (m_data.size() - m_pos < length)
            return Fail(std::string("length of ") + what + " runs past the end");
        out = m_data.substr(m_pos, length);
        m_pos += length;
        return true;
    }
    bool Literal(std::string_view expected, const char* what) {
        // Near the end substr gives fewer bytes, so a cut-off marker compares unequal and needs no
        // length check of its own.
        if (m_data.substr(m_pos, expected.size()) != expected)
            return Fail(std::string("unexpected ") + what);
        m_pos += expected.size();
        return true;
    }
    bool Base64Item(std::string& out, const char* what) {
        std::string_view encoded;
        if (!Field(encoded, what))
            return false;
        // A field of length zero is valid here and gives an empty string.
        std::optional<std::string> decoded = Base64Decode(encoded);
        if (!decoded)
            return Fail(std::string(what) + " is not valid Base64");
        out = std::move(*decoded);
        return true;
    }
    bool AtEnd(const char* what) {
        if (m_pos != m_data.size())
            return Fail(std::string("extra bytes after ") + what);
        return true;
    }
    bool Fail(std::string reason) {
        // The first reason stays, so a later failure cannot hide where the decoding went wrong.
        if (m_error.empty())
            m_error = std::move(reason);
        return false;
    }
    std::string_view Rest() const { return m_data.substr(m_pos); }
    const std::string& Error() const { return m_error; }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
    std::string m_error;
};

// Plain char may be signed; converting the constant lets it compare equal to the unsigned byte
// read, even for values from 0x80 up.
unsigned char Type(char type) {
    return static_cast<unsigned char>(type);
}

// One frame: type byte, identifier field, payload field.
bool ReadFrame(Reader& r, unsigned char& type, std::string_view& appId, std::string_view& payload,
               const char* name) {
    return r.Byte(type, name) && r.Field(appId, "application identifier") &&
           r.Field(payload, "payload");
}

bool DecodeFrames(Reader& r, DecodedMessage& m) {
    unsigned char type = 0;
    std::string_view appId;
    std::string_view payload;

    if (!ReadFrame(r, type, appId, payload, "authentication frame"))
        return false;
    if (type != Type(frame::kTypeCommand) || appId != AppId)
        return r.Fail("first frame is not an authentication frame");
    Reader auth(payload);
    // The chain follows the order of the bytes and stops at the first mismatch, whose reason is
    // passed on to the outer reader. The identity may be half filled by then, which does no harm
    // because DecodeMessage drops m on failure.
    if (!auth.Literal(frame::kAuthMarker, "authentication payload marker") ||
        !auth.Base64Item(m.identity.PcAddress, "PC address") ||
        !auth.Base64Item(m.identity.PcId, "PC id") ||
        !auth.Base64Item(m.identity.DisplayName, "display name") ||
        !auth.AtEnd("authentication payload"))
        return r.Fail(auth.Error());
    if (r.Rest().empty())
        return true; // a pairing request

    if (!ReadFrame(r, type, appId, payload, "confirmation frame"))
        return false;
    if (type != Type(frame::kTypeCommand) || appId != AppId || payload != frame::kConfirmPayload)
        return r.Fail("second frame is not the confirmation frame");

    if (!ReadFrame(r, type, appId, payload, "key or text frame"))
        return false;
    Reader last(payload);
    std::string value;
    // Type and identifier must fit together: a text frame that carries TvAppId is refused, as is a
    // key frame that carries AppId.
    if (type == Type(frame::kTypeCommand) && appId == TvAppId) {
        if (!last.Literal(frame::kKeyMarker, "key payload marker") ||
            !last.Base64Item(value, "key name") || !last.AtEnd("key payload"))
            return r.Fail(last.Error());
        m.key = std::move(value);
    } else if (type == Type(frame::kTypeText) && appId == AppId) {
        if (!last.Literal(frame::kTextMarker, "text payload marker") ||
            !last.Base64Item(value, "text") || !last.AtEnd("text payload"))
            return r.Fail(last.Error());
        m.text = std::move(value);
    } else {
        return r.Fail("third frame is neither a key frame nor a text frame");
    }
    return true;
}

} // namespace

DecodeResult DecodeMessage(std::string_view bytes, bool trailingLineEnd) {
    DecodeResult result;
    if (trailingLineEnd) {
        if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") {
            result.error = "message does not end with CR LF";
            return result;
        }
        // The line end must go before decoding. Left on a pairing request, CR would be read as the
        // type of a second frame and LF as half a length, ending in a "truncated" error.
        bytes.remove_suffix(2);
    }
    Reader r(bytes);
    DecodedMessage m;
    // AtEnd refuses whatever follows the third frame. The message is set on success alone, so a
    // caller never sees a partly decoded one.
    if (DecodeFrames(r, m) && r.AtEnd("the message"))
        result.message = std::move(m);
    else
        result.error = r.Error();
    return result;
}

} // namespace rimbota
