/*
 * Collects bytes into a line until a line feed, the size limit, the end or an error, and tells
 * these four apart.
 */
#include "cli/text_file.h"

#include <cerrno>

namespace rimbota::cli {

LineRead ReadLine(std::FILE* file, std::string& line, std::size_t maxBytes) {
    line.clear();
    errno = 0;
    int c;
    while ((c = NextByteUnlocked(file)) != EOF) {
        if (c == '\n')
            return LineRead::Line;
        if (line.size() == maxBytes)
            return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(file))
        return LineRead::Failed;
    // A line feed returns earlier, so an empty line here means the stream had nothing left.
    return line.empty() ? LineRead::End : LineRead::Line;
}

} // namespace rimbota::cli
