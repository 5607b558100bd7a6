#include "settings/file_system.h"

#include "settings/private_folder_linux.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rimbota {
namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool Close() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a path names, through a symbolic link (a link to the settings,
// kept with other dotfiles say, stays a link); empty when the link is broken.
std::string RealTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target)
        return {};
    std::string real(target);
    std::free(target);
    return real;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool InGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the file's mode lets this user write it. Root may write anything,
// so for root a file without any write bit counts as read-only, as the
// profile functions treat a read-only file.
bool WritableByMode(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0)
        return (st.st_mode & 0222) != 0;
    if (st.st_uid == uid)
        return (st.st_mode & S_IWUSR) != 0;
    if (InGroup(st.st_gid))
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Temporary files of a replacement carry this between the file's name and a
// suffix of their own.
constexpr std::string_view kTempMarker = ".rimbota-tmp-";

// Removes what a writer killed mid-replacement left in folder. Only called
// with the write lock held, so no live writer owns any of them.
void RemoveStaleTemps(const std::string& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = base + std::string(kTempMarker);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).substr(0, prefix.size()) == prefix)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The full path of a file, its folder's links resolved; nothing (errno set)
// when the folder is not there.
std::optional<std::string> FullPath(const std::string& path) {
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    if (!folder)
        return std::nullopt;
    std::string full(folder);
    std::free(folder);
    return (full == "/" ? full : full + "/") + BaseName(path);
}

// A name for path in a folder of locks: 16 hexadecimal digits of its FNV-1a.
std::string PathHash(std::string_view path) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    return out;
}

// The PID the holder of a lock file wrote into it; empty when unknown.
std::string HolderPid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pid.push_back(text[i]);
    return pid;
}

class FlockWriteLock final : public WriteLock {
public:
    explicit FlockWriteLock(int fd) : m_fd(fd) {}
    ~FlockWriteLock() override { ::close(m_fd); } // closing releases the lock

private:
    int m_fd;
};

class LinuxFileSystem final : public FileSystem {
public:
    ReadResult ReadWholeFile(const std::string& path, std::string& content,
                             std::string& why) override {
        content.clear();
        why.clear();
        // Non-blocking, so a pipe without a writer cannot hold the open.
        Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return ReadResult::Missing;
            why = std::strerror(errno);
            return ReadResult::Failed;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
            why = std::strerror(errno);
            return ReadResult::Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
            return ReadResult::Failed;
        }
        if (static_cast<std::size_t>(st.st_size) >= kMaxSettingsFileSize) {
            why = "it is 16 MiB or larger";
            return ReadResult::Failed;
        }
        // Read straight into content, sized for the file as it is now and
        // one byte over, so the first read normally brings all of it and
        // shows by falling short that it reached the end.
        const std::size_t expected = static_cast<std::size_t>(st.st_size);
        std::size_t filled = 0;
        content.resize(expected + 1);
        for (;;) {
            if (filled == content.size()) // it grew while being read
                content.resize(std::min(kMaxSettingsFileSize, content.size() * 2));
            const std::size_t want = content.size() - filled;
            const ssize_t n = ::read(fd.get(), content.data() + filled, want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                why = std::strerror(errno);
                content.clear();
                return ReadResult::Failed;
            }
            filled += static_cast<std::size_t>(n);
            // A file that grew past the limit while it was read (one byte
            // over tells that) is not a settings file either.
            if (filled >= kMaxSettingsFileSize) {
                why = "it is 16 MiB or larger";
                content.clear();
                return ReadResult::Failed;
            }
            if (n == 0 || (static_cast<std::size_t>(n) < want && filled == expected)) {
                content.resize(filled);
                return ReadResult::Read;
            }
        }
    }

    std::unique_ptr<WriteLock> LockForWriting(const std::string& path,
                                              std::chrono::milliseconds wait,
                                              std::string& why) override {
        std::string real = RealTarget(path);
        if (real.empty())
            real = path;
        // One lock file per settings file, named after its full path, in a
        // folder only this user can reach: a lock anyone could take (on the
        // folder that holds the file, say) would let anyone hold up every
        // write. The file itself is replaced by every write, so a lock on it
        // would not be shared; nothing is left beside it.
        const std::optional<std::string> full = FullPath(real);
        if (!full) {
            why = FolderOf(real) + ": " + std::strerror(errno);
            return nullptr;
        }
        const std::optional<std::string> folder = PrivateFolder(why);
        if (!folder) {
            why = "no private folder for the writers' lock: " + why;
            return nullptr;
        }
        const std::string lockPath = *folder + "/rimbota-settings-" + PathHash(*full) + ".lock";
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = lockPath + ": " + std::strerror(errno);
            return nullptr;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + wait;
        std::chrono::microseconds pause{500};
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // Who holds it, for a writer that waits in vain.
                const std::string holder = std::to_string(::getpid()) + "\n" + *full + "\n";
                if (::ftruncate(fd, 0) == 0)
                    WriteAll(fd, holder);
                return std::make_unique<FlockWriteLock>(fd);
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            if (Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
        const std::string pid = HolderPid(fd);
        why = "another process" + (pid.empty() ? std::string() : " (PID " + pid + ")") +
              " holds the lock for writing " + *full;
        ::close(fd);
        return nullptr;
    }

    bool ReplaceFile(const std::string& linkOrPath, std::string_view content) override {
        const std::string path = RealTarget(linkOrPath);
        if (path.empty())
            return false;
        // Keep mode, owner and group of an existing file; a new file gets the
        // usual 0666 less umask.
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        mode_t mode = 0;
        if (exists) {
            if (!S_ISREG(st.st_mode) || !WritableByMode(st))
                return false; // a read-only file stays read-only
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        const std::string folder = FolderOf(path);
        const std::string base = BaseName(path);
        RemoveStaleTemps(folder, base);

        // The new content goes into a file with no name until it is complete,
        // so a writer killed before the rename leaves nothing behind.
        const std::string tempPath =
            folder + "/" + base + std::string(kTempMarker) + std::to_string(::getpid());
        bool named = false;
        Fd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (fd.get() < 0) { // a file system without unnamed files
            fd.Reset(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd.get() < 0)
                return false;
            named = true;
        }
        bool ok = ::fchmod(fd.get(), mode) == 0;
        if (ok && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd.get(), st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid); // at least the group
        ok = ok && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
        if (ok && !named) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) ==
                 0;
            named = ok;
        }
        ok = fd.Close() && ok;
        if (!ok || ::rename(tempPath.c_str(), path.c_str()) != 0) {
            if (named)
                ::unlink(tempPath.c_str());
            return false;
        }
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
        return true;
    }

    std::string ExecutablePath() override {
        std::vector<char> buffer(PATH_MAX);
        for (;;) {
            ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0)
                return {};
            if (static_cast<std::size_t>(n) < buffer.size())
                return std::string(buffer.data(), static_cast<std::size_t>(n));
            buffer.resize(buffer.size() * 2);
        }
    }

    std::string InsidePath(std::string path) const override { return path; }

    bool Exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }

    bool IsWritableFolder(const std::string& folder) override {
        return ::access(folder.c_str(), W_OK | X_OK) == 0;
    }

    bool MakeFolders(const std::string& folder) override {
        if (folder.empty())
            return false;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode);
        const std::size_t slash = folder.find_last_of('/');
        if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
            return false;
        return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
    }

    bool MakePrivateFile(const std::string& path, std::string& why) override {
        // Non-blocking: a FIFO planted there would hold the open for ever.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            const int err = errno;
            if (std::optional<std::string> problem = Untrusted(path)) {
                why = *problem;
                return false;
            }
            why = std::strerror(err);
            return false;
        }
        if (std::optional<std::string> problem = Problem(st)) {
            why = *problem;
            return false;
        }
        if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
            why = std::string("it cannot be made private to this user: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    std::optional<std::string> Untrusted(const std::string& path) override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode))
            return std::string("it is a symbolic link");
        if (std::optional<std::string> problem = Problem(st))
            return problem;
        if ((st.st_mode & 022) != 0)
            return std::string("others may write to it");
        return std::nullopt;
    }

private:
    // Why a file with st is not this user's own regular file.
    static std::optional<std::string> Problem(const struct stat& st) {
        if (!S_ISREG(st.st_mode))
            return std::string("it is not a regular file");
        if (st.st_uid != ::geteuid())
            return "it belongs to user " + std::to_string(st.st_uid);
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<FileSystem> CreateSystemFileSystem() {
    return std::make_unique<LinuxFileSystem>();
}

} // namespace rimbota
