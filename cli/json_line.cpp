#include "cli/json_line.h"

#include "identity/hex.h"

namespace rimbota::json {
namespace {

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void AppendEscape(std::string& out, unsigned char value) {
    out += "\\u00";
    hex::AppendByte(out, value, hex::Case::Lower);
}

} // namespace

std::string Quote(std::string_view bytes) {
    const bool utf8 = IsValidUtf8(bytes);
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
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
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8))
                AppendEscape(out, c);
            else
                out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

std::string Object(const std::vector<std::pair<std::string_view, std::string>>& fields) {
    std::string out = "{";
    for (const auto& [name, value] : fields) {
        if (out.size() > 1)
            out.push_back(',');
        out += Quote(name);
        out.push_back(':');
        out += Quote(value);
    }
    out.push_back('}');
    return out;
}

std::string Hex(std::string_view bytes) {
    return hex::Encode(bytes, hex::Case::Lower);
}

} // namespace rimbota::json
