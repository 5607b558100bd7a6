// The SSDP parsers: they never crash or read out of bounds, and what they
// accept builds a datagram they read back the same.

#include "discovery/ssdp.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const std::optional<rimbota::ssdp::Answer> a = rimbota::ssdp::ParseAnswer(bytes)) {
        const std::optional<rimbota::ssdp::Answer> again =
            rimbota::ssdp::ParseAnswer(rimbota::ssdp::BuildAnswer(*a));
        if (!again || again->location != a->location || again->target != a->target ||
            again->usn != a->usn || again->server != a->server)
            std::abort();
    }
    if (const std::optional<rimbota::ssdp::Search> s = rimbota::ssdp::ParseSearch(bytes)) {
        const std::optional<rimbota::ssdp::Search> again =
            rimbota::ssdp::ParseSearch(rimbota::ssdp::BuildSearch(s->target, s->mx));
        if (!again || again->target != s->target || again->mx != s->mx)
            std::abort();
    }
    return 0;
}
