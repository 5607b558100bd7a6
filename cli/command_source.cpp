/*
 * Hands out commands one at a time and reads the stream only when the queue is used up, so a
 * command can be acted on before the next line arrives. Next walks m_pending by index, then has
 * ParseLine refill it from one more line. A problem, once set, stops further reading.
 */
#include "cli/command_source.h"

#include "cli/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rimbota::cli {

bool CommandSource::Next(Command& command) {
    // A loop, as a blank or comment line adds no command and the next line must be tried.
    while (m_next >= m_pending.size()) {
        m_pending.clear();
        m_next = 0;
        if (!m_stream || m_problem)
            return false;
        std::string line;
        const LineRead read = ReadLine(m_stream, line, kMaxLineBytes);
        if (read == LineRead::End)
            return false;
        ++m_lineNumber;
        if (read == LineRead::Failed) {
            // Copied first: building the message could change errno. EIO stands in when none was
            // set.
            const int err = errno;
            m_problem = "cannot read " + m_name + ": " + std::strerror(err != 0 ? err : EIO);
            return false;
        }
        if (read == LineRead::TooLong) {
            // Said without the line itself: it may be anything.
            m_problem = m_name + ", line " + std::to_string(m_lineNumber) +
                        ": the line is longer than " + std::to_string(kMaxLineBytes) +
                        " bytes, more than one command can be";
            return false;
        }
        ParseLine(std::move(line), m_pending);
    }
    command = m_pending[m_next++];
    return true;
}

void CommandSource::ParseLine(std::string line, std::vector<Command>& out) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return;
    if (line.compare(start, 5, "text:") == 0) {
        out.push_back({true, line.substr(start + 5)});
        return;
    }
    // Without a '#', find gives npos and min keeps the full length.
    line.resize(std::min(line.size(), line.find('#')));
    std::size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
        const std::size_t end = line.find_first_of(" \t", pos);
        // For the last name end is npos; substr cuts the huge count to what is left, and the next
        // search from npos ends the loop.
        out.push_back({false, line.substr(pos, end - pos)});
        pos = end;
    }
}

} // namespace rimbota::cli
