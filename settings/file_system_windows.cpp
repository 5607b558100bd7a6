#include "settings/file_system.h"

#include "base/system_text_windows.h" // brings in <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#undef ReplaceFile // the header's name for ReplaceFileA; ours is a method

// Paths inside the program are UTF-8 bytes with '/' between folders; they
// become UTF-16 with '\' only here, at the system's calls.

namespace rimbota {
namespace {

std::wstring Wide(std::string_view utf8) {
    std::wstring wide = Utf16(utf8);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              n, nullptr, nullptr);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid())
            ::CloseHandle(m_h);
    }
    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    bool Close() {
        const HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

private:
    HANDLE m_h;
};

// A path as given, with '\' taken as the '/' it stands for.
std::string Inside(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

DWORD Attributes(const std::string& path) {
    return ::GetFileAttributesW(Wide(path).c_str());
}

bool IsFolder(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr))
            return false;
        data.remove_prefix(written);
    }
    return true;
}

// Temporary files of a replacement carry this between the file's name and a
// suffix of their own.
constexpr std::string_view kTempMarker = ".rimbota-tmp-";

// Removes what a writer killed mid-replacement left in folder. Only called
// with the write lock held, so no live writer owns any of them.
void RemoveStaleTemps(const std::string& folder, const std::string& base) {
    WIN32_FIND_DATAW found{};
    const std::string pattern = folder + "/" + base + std::string(kTempMarker) + "*";
    const HANDLE search = ::FindFirstFileW(Wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        ::DeleteFileW(Wide(folder + "/" + Narrow(found.cFileName)).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// The writers' lock: a named mutex per settings file. The file itself is
// replaced at every write, so a byte-range lock on it would not be shared,
// a folder takes no byte-range lock, and a lock file would be one more file
// left behind. The system releases the mutex of a writer that died.
std::wstring LockName(const std::string& path) {
    std::wstring full(MAX_PATH, L'\0');
    const std::wstring wide = Wide(path);
    for (;;) {
        const DWORD n =
            ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            full = wide;
            break;
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    ::CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the UTF-16 units
    for (wchar_t c : full) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    ::wsprintfW(name, L"Local\\rimbota-settings-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
                static_cast<unsigned long>(hash));
    return name;
}

class MutexWriteLock final : public WriteLock {
public:
    explicit MutexWriteLock(HANDLE mutex) : m_mutex(mutex) {}
    ~MutexWriteLock() override {
        ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
    }

private:
    HANDLE m_mutex;
};

class WindowsFileSystem final : public FileSystem {
public:
    ReadResult ReadWholeFile(const std::string& given, std::string& content,
                             std::string& why) override {
        const std::string path = Inside(given);
        content.clear();
        why.clear();
        const DWORD attributes = Attributes(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                err == ERROR_INVALID_NAME)
                return ReadResult::Missing;
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            why = "it is a folder";
            return ReadResult::Failed;
        }
        Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
                return ReadResult::Missing;
            why = SystemErrorText(err);
            return ReadResult::Failed;
        }
        if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
            why = "it is not a regular file";
            return ReadResult::Failed;
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size)) {
            why = SystemErrorText(::GetLastError());
            return ReadResult::Failed;
        }
        if (static_cast<unsigned long long>(size.QuadPart) >= kMaxSettingsFileSize) {
            why = "it is 16 MiB or larger";
            return ReadResult::Failed;
        }
        content.reserve(static_cast<std::size_t>(size.QuadPart));
        char buffer[16384];
        for (;;) {
            // Never more than the limit leaves room for (one byte over tells
            // a file that grew past it).
            const std::size_t room = kMaxSettingsFileSize - content.size();
            DWORD got = 0;
            if (!::ReadFile(file.get(), buffer,
                            static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, room)), &got,
                            nullptr)) {
                why = SystemErrorText(::GetLastError());
                content.clear();
                return ReadResult::Failed;
            }
            if (got == 0)
                return ReadResult::Read;
            content.append(buffer, got);
            if (content.size() >= kMaxSettingsFileSize) { // it grew while being read
                why = "it is 16 MiB or larger";
                content.clear();
                return ReadResult::Failed;
            }
        }
    }

    std::unique_ptr<WriteLock> LockForWriting(const std::string& given,
                                              std::chrono::milliseconds wait,
                                              std::string& why) override {
        const std::string path = Inside(given);
        if (!IsFolder(FolderOf(path))) {
            why = FolderOf(path) + " is not a folder";
            return nullptr;
        }
        const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, LockName(path).c_str());
        if (!mutex) {
            why = "the writers' lock cannot be made";
            return nullptr;
        }
        const DWORD ms = static_cast<DWORD>(std::max<long long>(0, wait.count()));
        const DWORD r = ::WaitForSingleObject(mutex, ms);
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) // abandoned: its writer died
            return std::make_unique<MutexWriteLock>(mutex);
        ::CloseHandle(mutex);
        why = "another process holds the lock for writing " + path;
        return nullptr;
    }

    bool ReplaceFile(const std::string& given, std::string_view content) override {
        const std::string path = Inside(given);
        const DWORD attributes = Attributes(path);
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return false; // a read-only file stays read-only
        const std::string folder = FolderOf(path);
        const std::string base = BaseName(path);
        RemoveStaleTemps(folder, base);

        const std::string temp = folder + "/" + base + std::string(kTempMarker) +
                                 std::to_string(::GetCurrentProcessId());
        const std::wstring wideTemp = Wide(temp);
        Handle file(::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid())
            return false;
        bool ok = WriteAll(file.get(), content) && ::FlushFileBuffers(file.get());
        ok = file.Close() && ok;
        const std::wstring widePath = Wide(path);
        // ReplaceFileW keeps the old file's security, attributes and
        // creation time; a new file is simply moved into place, and so is
        // one whose old file ReplaceFileW removed without renaming the new
        // one (ERROR_UNABLE_TO_MOVE_REPLACEMENT).
        ok = ok && ((exists && ::ReplaceFileW(widePath.c_str(), wideTemp.c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
                    ::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        // The new content stays when it is all there is: the old file gone
        // and the new one not moved in: it stays under its temporary name.
        if (!ok && (!exists || Attributes(path) != INVALID_FILE_ATTRIBUTES))
            ::DeleteFileW(wideTemp.c_str());
        return ok;
    }

    std::string ExecutablePath() override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n =
                ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0)
                return {};
            if (n < buffer.size()) {
                buffer.resize(n);
                return Narrow(buffer);
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string InsidePath(std::string path) const override { return Inside(std::move(path)); }

    bool Exists(const std::string& path) override {
        return Attributes(path) != INVALID_FILE_ATTRIBUTES;
    }

    // Whether a file can be made there, tried with one that is gone again
    // when its handle closes.
    bool IsWritableFolder(const std::string& given) override {
        const std::string folder = Inside(given);
        if (!IsFolder(folder))
            return false;
        const std::string probe = folder + (folder.back() == '/' ? "" : "/") + ".rimbota-probe-" +
                                  std::to_string(::GetCurrentProcessId());
        const HANDLE file = ::CreateFileW(
            Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(file);
        return true;
    }

    bool MakeFolders(const std::string& given) override {
        const std::string folder = Inside(given);
        if (folder.empty())
            return false;
        const DWORD a = Attributes(folder);
        if (a != INVALID_FILE_ATTRIBUTES)
            return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::size_t slash = folder.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            const std::string parent = folder.substr(0, slash);
            if (parent.back() != ':' && !MakeFolders(parent)) // "C:" is no folder to make
                return false;
        }
        return ::CreateDirectoryW(Wide(folder).c_str(), nullptr) ||
               ::GetLastError() == ERROR_ALREADY_EXISTS;
    }

    // The file takes the folder's access rules, which for the user's own
    // folders are the user's alone.
    bool MakePrivateFile(const std::string& given, std::string& why) override {
        const HANDLE file = ::CreateFileW(Wide(Inside(given)).c_str(), GENERIC_WRITE, 0, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            why = SystemErrorText(::GetLastError());
            return false;
        }
        const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
        ::CloseHandle(file);
        if (!disk)
            why = "it is not a regular file";
        return disk;
    }

    // A user's folders are closed to other users by their access lists.
    std::optional<std::string> Untrusted(const std::string&) override { return std::nullopt; }
};

} // namespace

std::unique_ptr<FileSystem> CreateSystemFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

} // namespace rimbota
