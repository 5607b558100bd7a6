#pragma once

// Reading commands line by line from a file or standard input, on C's
// standard streams.

#include <cstdio>
#include <string>

namespace rimbota::cli {

// Opens the file named path (UTF-8) for reading; nullptr, with errno set,
// when it cannot be opened.
std::FILE* OpenToRead(const std::string& path);

// The next line of file, without its line feed; false at the end. A last
// line without a line feed counts.
bool ReadLine(std::FILE* file, std::string& line);

} // namespace rimbota::cli
