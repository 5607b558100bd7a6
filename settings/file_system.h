#pragma once

// The few file operations the settings need from the operating system, as a
// small interface: the system's implementation lives in one file per
// platform, and tests put a recording one in its place.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rimbota {

enum class ReadResult { Read, Missing, Failed };

// A settings file of this size or more is not a settings file.
inline constexpr std::size_t kMaxSettingsFileSize = 16u << 20;

// How long a writer waits for another one to finish.
inline constexpr std::chrono::milliseconds kWriteLockWait{5000};

// Held while a writer reads, edits and replaces the file; released when
// destroyed.
class WriteLock {
public:
    virtual ~WriteLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Reads the whole file into content; content is empty unless it was Read.
    // Only a regular file under kMaxSettingsFileSize is read; anything else
    // (a folder, a device, a pipe, a larger file) is Failed, and why says so.
    // Never blocks on what is not a regular file.
    virtual ReadResult ReadWholeFile(const std::string& path, std::string& content,
                                     std::string& why) = 0;

    // Waits at most wait until no other writer of the file at path holds the
    // lock, then holds it; nothing when the wait ran out or no lock could be
    // made (the folder is missing, say), and why says which, naming the
    // holder where it is known. Readers take no lock. Creates nothing beside
    // the file: the lock lies where only this user can take it.
    virtual std::unique_ptr<WriteLock>
    LockForWriting(const std::string& path, std::chrono::milliseconds wait, std::string& why) = 0;

    // Replaces the file at path with content, atomically: a crash or a full
    // disk leaves either the old or the new file, and nothing beside it that
    // accumulates. A read-only file is not replaced (root included); a
    // replacement keeps the old file's owner, group and mode. False on any
    // failure, the old file untouched. Called with the write lock held.
    virtual bool ReplaceFile(const std::string& path, std::string_view content) = 0;

    // The full path of the running program.
    virtual std::string ExecutablePath() = 0;

    // path as the program spells paths: folders separated by '/' (Windows
    // takes '\\' for it too, and this turns that into '/').
    virtual std::string InsidePath(std::string path) const = 0;

    virtual bool Exists(const std::string& path) = 0;
    // Whether this user may create files in folder.
    virtual bool IsWritableFolder(const std::string& folder) = 0;
    // Creates folder and its missing parents (mode 0700); false on failure.
    virtual bool MakeFolders(const std::string& folder) = 0;
    // Makes path an empty file that only this user may read or write, when
    // nothing is there (a file that is there is made so); false, and why,
    // when that cannot be done (anything but a regular file of this user's
    // is left as it is, without a wait). Replacements keep that mode.
    virtual bool MakePrivateFile(const std::string& path, std::string& why) = 0;

    // Why what lies at path is not to be trusted as this user's own private
    // file (it is not a regular file, it belongs to another user, others may
    // write to it); nothing when it is, or when nothing is there.
    virtual std::optional<std::string> Untrusted(const std::string& path) = 0;
};

// This machine's files.
std::unique_ptr<FileSystem> CreateSystemFileSystem();

} // namespace rimbota
