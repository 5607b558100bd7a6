#pragma once

// Reading commands line by line from a file or standard input, on C's
// standard streams.

#include <cstddef>
#include <cstdio>
#include <string>

namespace rimbota::cli {

// Opens the file named path (UTF-8) for reading; nullptr, with errno set,
// when it cannot be opened. A folder cannot be opened (EISDIR).
std::FILE* OpenToRead(const std::string& path);

enum class LineRead {
    Line,    // line holds the next line, without its line feed
    End,     // nothing more
    TooLong, // the line goes on past maxBytes: reading stopped there
    Failed,  // the stream failed (errno says why)
};

// The next line of file; a last line without a line feed counts. Reads no
// more than maxBytes + 1 bytes of one line, so memory stays bounded
// whatever the stream holds. The stream is read by one thread only: its
// bytes are taken without the stream's lock.
LineRead ReadLine(std::FILE* file, std::string& line, std::size_t maxBytes);

// The next byte of file (getc), without taking the stream's lock.
int NextByteUnlocked(std::FILE* file);

} // namespace rimbota::cli
