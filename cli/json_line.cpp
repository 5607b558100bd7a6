/*
 * Builds JSON text by appending to one string, one field after another. ObjectWriter starts with
 * the opening brace, adds fields through Name and a value, and Done returns a copy with the
 * closing brace. Strings and names go through AppendQuoted, whose result tells Text whether bytes
 * were lost and a hexadecimal companion field is needed.
 */
#include "cli/json_line.h"

#include "identity/hex.h"

namespace rimbota::json {
namespace {

// The length of the valid UTF-8 sequence that starts at s[i]; 0 when none does.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        extra = 1, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        extra = 2, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        extra = 3, min = 0x10000, cp = c & 0x07;
    else
        return 0;
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text is refused before s[i + k] is read.
    if (i + extra >= s.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogates and values
    // past U+10FFFF are not valid UTF-8 either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

void AppendEscape(std::string& out, unsigned char value) {
    out += "\\u00";
    hex::AppendByte(out, value, hex::Case::Lower);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Whether c goes into a string literal as it is: printable ASCII but the
// quote and the backslash.
bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Appends the literal of bytes to out; false when some of it was not valid
// UTF-8 (and so was replaced).
bool AppendQuoted(std::string& out, std::string_view bytes) {
    out.push_back('"');
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
        // A run that needs nothing done goes in whole.
        std::size_t run = i;
        while (run < bytes.size() && Plain(static_cast<unsigned char>(bytes[run])))
            ++run;
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        const std::size_t n = SequenceAt(bytes, i);
        // One byte is skipped, not the length the lead byte announced, so a valid character right
        // after a broken sequence survives. E2 82 at the end of the text gives two replacement
        // characters.
        if (n == 0) {
            out += kReplacement;
            valid = false;
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // What gets here is a single ASCII byte that Plain refused: a quote, a backslash, a
        // control character or DEL.
        const auto c = static_cast<unsigned char>(bytes[i++]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            AppendEscape(out, c); // the other control characters and DEL
        }
    }
    out.push_back('"');
    return valid;
}

} // namespace

std::string Quote(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    AppendQuoted(out, bytes);
    return out;
}

std::string Object(const std::vector<std::pair<std::string_view, std::string>>& fields) {
    ObjectWriter w;
    for (const auto& [name, value] : fields)
        w.Text(name, value);
    return w.Done();
}

void ObjectWriter::Name(std::string_view name) {
    // m_out holds just "{" before the first field, so a size over 1 means a comma is due.
    if (m_out.size() > 1)
        m_out.push_back(',');
    AppendQuoted(m_out, name);
    m_out.push_back(':');
}

ObjectWriter& ObjectWriter::Text(std::string_view name, std::string_view value) {
    Name(name);
    // The lossy literal is already written at this point; the exact bytes follow it. The value FF
    // under "name" gives "name" with U+FFFD, then "name_hex":"ff".
    if (!AppendQuoted(m_out, value)) {
        Name(std::string(name) + "_hex");
        AppendQuoted(m_out, Hex(value));
    }
    return *this;
}

ObjectWriter& ObjectWriter::Bool(std::string_view name, bool value) {
    Name(name);
    m_out += value ? "true" : "false";
    return *this;
}

ObjectWriter& ObjectWriter::Number(std::string_view name, long value) {
    Name(name);
    m_out += std::to_string(value);
    return *this;
}

std::string Hex(std::string_view bytes) {
    return hex::Encode(bytes, hex::Case::Lower);
}

} // namespace rimbota::json
