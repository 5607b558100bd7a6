#include "sim/lines.h"

#include "cli/json_line.h"

namespace rimbota::cli {

// The line for input that is no message.
std::string DescribeFailure(const std::string& peer, const std::string& data, Ending ending,
                            const std::string& error) {
    using rimbota::json::Object;
    if (ending != Ending::Complete)
        return Object(
            {{"peer", peer},
             {"error", ending == Ending::TooLong ? "message too long" : "connection did not end"},
             {"bytes", rimbota::json::Hex(std::string_view(data).substr(0, 4096))}});
    if (data.empty())
        return Object({{"peer", peer}, {"error", "empty connection"}, {"bytes", ""}});
    return Object({{"peer", peer}, {"error", error}, {"bytes", rimbota::json::Hex(data)}});
}

Fields MessageFields(const std::string& peer, const DecodedMessage& m) {
    Fields f{{"peer", peer},
             {"address", m.identity.PcAddress},
             {"id", m.identity.PcId},
             {"name", m.identity.DisplayName}};
    if (m.key)
        f.emplace_back("key", *m.key);
    else if (m.text)
        f.emplace_back("text", *m.text);
    else
        f.emplace_back("pairing", "requested");
    return f;
}

} // namespace rimbota::cli
