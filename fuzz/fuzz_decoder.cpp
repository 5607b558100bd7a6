// The message decoder: it never crashes or reads out of bounds, and whatever
// it accepts builds the very same bytes again.

#include "remote/message_decoder.h"
#include "remote/messages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool wire : {false, true}) {
        const rimbota::DecodeResult r = rimbota::DecodeMessage(bytes, wire);
        if (!r.message) {
            if (r.error.empty())
                std::abort(); // a rejection always says why
            continue;
        }
        const rimbota::DecodedMessage& m = *r.message;
        if (m.key && m.text)
            std::abort();
        std::string again = m.key    ? rimbota::BuildKeyMessage(*m.key, m.identity)
                            : m.text ? rimbota::BuildTextMessage(*m.text, m.identity)
                                     : rimbota::BuildPairingMessage(m.identity);
        if (wire)
            again += "\r\n";
        if (again != bytes)
            std::abort();
    }
    return 0;
}
