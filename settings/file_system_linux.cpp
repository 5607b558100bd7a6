#include "settings/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

class LinuxFileSystem final : public FileSystem {
public:
    ReadResult ReadWholeFile(const std::string& path, std::string& content) override {
        content.clear();
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
        char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n == 0)
                return ReadResult::Read;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                content.clear();
                return ReadResult::Failed;
            }
            content.append(buffer, static_cast<std::size_t>(n));
        }
    }

    bool ReplaceFile(const std::string& linkOrPath, std::string_view content) override {
        // A link to the settings (kept with other dotfiles, say) stays a link.
        std::string path = linkOrPath;
        struct stat link {};
        if (::lstat(linkOrPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* target = ::realpath(linkOrPath.c_str(), nullptr);
            if (!target)
                return false;
            path = target;
            std::free(target);
        }
        // Keep the mode of an existing file; a new file gets the usual 0666 less umask.
        mode_t mode = 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return false;
            mode = st.st_mode & 07777;
            if (::access(path.c_str(), W_OK) != 0)
                return false; // a read-only file stays read-only, as the profile functions have it
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }

        std::string temp = path + ".XXXXXX";
        std::vector<char> name(temp.begin(), temp.end());
        name.push_back('\0');
        Fd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd.get() < 0)
            return false;
        const std::string tempPath(name.data());
        bool ok =
            ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
        ok = fd.Close() && ok;
        if (!ok || ::rename(tempPath.c_str(), path.c_str()) != 0) {
            ::unlink(tempPath.c_str());
            return false;
        }
        Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
};

} // namespace

std::unique_ptr<FileSystem> CreateSystemFileSystem() {
    return std::make_unique<LinuxFileSystem>();
}

} // namespace rimbota
