#pragma once

// The few file operations the settings need from the operating system, as a
// small interface: the system's implementation lives in one file per
// platform, and tests put a recording one in its place.

#include <memory>
#include <string>
#include <string_view>

namespace rimbota {

enum class ReadResult { Read, Missing, Failed };

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Reads the whole file into content; content is empty unless it was Read.
    virtual ReadResult ReadWholeFile(const std::string& path, std::string& content) = 0;

    // Replaces the file at path with content: a temporary file in the same
    // folder is written, flushed to disk and renamed over the old file, then
    // the folder is flushed. False on any failure, the old file untouched.
    virtual bool ReplaceFile(const std::string& path, std::string_view content) = 0;

    // The full path of the running program.
    virtual std::string ExecutablePath() = 0;

    virtual bool Exists(const std::string& path) = 0;
    // Whether this user may create files in folder.
    virtual bool IsWritableFolder(const std::string& folder) = 0;
    // Creates folder and its missing parents (mode 0700); false on failure.
    virtual bool MakeFolders(const std::string& folder) = 0;
};

// This machine's files.
std::unique_ptr<FileSystem> CreateSystemFileSystem();

} // namespace rimbota
