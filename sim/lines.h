#pragma once

// The simulator's JSON lines: what a connection carried, or why it was no
// message.

#include "remote/message_decoder.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rimbota::cli {

enum class Ending { Complete, TooLong, Unfinished };

using Fields = std::vector<std::pair<std::string_view, std::string>>;

// The line for input that is no message.
std::string DescribeFailure(const std::string& peer, const std::string& data, Ending ending,
                            const std::string& error);

// The fields of a line for a message.
Fields MessageFields(const std::string& peer, const DecodedMessage& m);

} // namespace rimbota::cli
