#pragma once

// The few file operations the settings need from the operating system.

#include <string>
#include <string_view>

namespace rimbota::fs {

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file into content; content is empty unless it was Read.
ReadResult ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file at path with content: a temporary file in the same folder
// is written, flushed to disk and renamed over the old file, then the folder
// is flushed. False on any failure, the old file untouched.
bool ReplaceFile(const std::string& path, std::string_view content);

// The full path of the running program.
std::string ExecutablePath();

bool Exists(const std::string& path);
// Whether this user may create files in folder.
bool IsWritableFolder(const std::string& folder);
// Creates folder and its missing parents (mode 0700); false on failure.
bool MakeFolders(const std::string& folder);

} // namespace rimbota::fs
