// What a TV of 2016 and later may say, and what a remote may send it: the
// parsers never crash, and what they take is what a message built from it
// says again.

#include "remote/ws_messages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    const rimbota::TvEvent event = rimbota::ParseTvEvent(message);
    if (event.kind != rimbota::TvEvent::Kind::Allowed && event.token)
        std::abort(); // a token comes with an allowing event only
    if (const std::optional<rimbota::WsCommand> c = rimbota::ParseWsCommand(message)) {
        const std::string again =
            c->isText ? rimbota::WsTextMessage(c->value) : rimbota::WsKeyMessage(c->value);
        const std::optional<rimbota::WsCommand> back = rimbota::ParseWsCommand(again);
        // Key names that are not UTF-8 come back with U+FFFD in them.
        if (!back || back->isText != c->isText || (c->isText && back->value != c->value))
            std::abort();
    }
    return 0;
}
