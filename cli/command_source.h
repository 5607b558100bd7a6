#pragma once

// Where rimbota-send's commands come from: the command line, or a stream
// (a file, standard input) read line by line as it arrives.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rimbota::cli {

// One command: a key name or a text.
struct Command {
    bool isText = false;
    std::string value;
};

// The longest line a stream may hold: more than the longest command one
// message carries, with its "text:" and blanks.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class CommandSource {
public:
    explicit CommandSource(std::vector<Command> commands) : m_pending(std::move(commands)) {}
    // name: the stream's name for messages ("standard input", a file's path).
    CommandSource(std::FILE* stream, std::string name)
        : m_stream(stream), m_name(std::move(name)) {}

    // The next command; false at the end, and when the stream failed or held
    // a line over kMaxLineBytes: Problem() then says why.
    bool Next(Command& command);
    const std::optional<std::string>& Problem() const { return m_problem; }

    // A line of a command stream: "text:..." is one text (all of the rest of
    // the line); anything else is key names separated by blanks, up to "#".
    static void ParseLine(std::string line, std::vector<Command>& out);

private:
    std::FILE* m_stream = nullptr;
    std::string m_name;
    std::vector<Command> m_pending;
    std::size_t m_next = 0;
    std::size_t m_lineNumber = 0;
    std::optional<std::string> m_problem;
};

} // namespace rimbota::cli
