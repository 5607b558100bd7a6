#include "settings/private_folder_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rimbota {
namespace {

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

std::optional<std::string> NotPrivate(const std::string& folder) {
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link, and the link test below could
    // never be true.
    if (::lstat(folder.c_str(), &st) != 0)
        return folder + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::geteuid())
        return folder + " belongs to user " + std::to_string(st.st_uid);
    // 077 covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0 and
    // passes.
    if ((st.st_mode & 077) != 0)
        return folder + " is open to others (mode " + Octal(st.st_mode) + ")";
    return std::nullopt;
}

namespace {

// folder, made mode 0700 where it is missing, when it is this user's and
// closed to others; else nothing, and why.
std::optional<std::string> OwnFolder(const std::string& folder, std::string& why) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (std::optional<std::string> problem = NotPrivate(folder)) {
        why = *problem;
        return std::nullopt;
    }
    return folder;
}

// This user's cache folder ($XDG_CACHE_HOME, else ~/.cache): nobody else
// can make or hold a folder inside the home folder.
std::optional<std::string> CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache";
    if (const passwd* user = ::getpwuid(::geteuid());
        user && user->pw_dir && user->pw_dir[0] == '/')
        return std::string(user->pw_dir) + "/.cache";
    return std::nullopt;
}

} // namespace

std::optional<std::string> PrivateFolder(std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && !NotPrivate(runtime))
        return std::string(runtime);
    // No runtime folder (or none fit to use): one of our own in the
    // temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/rimbota-" +
                               std::to_string(::geteuid());
    if (std::optional<std::string> own = OwnFolder(folder, why))
        return own;
    // Another user can make that one first (it is a name anyone can
    // guess): then one in this user's cache folder, which nobody else can.
    const std::optional<std::string> cache = CacheFolder();
    if (!cache)
        return std::nullopt;
    ::mkdir(cache->c_str(), 0700); // its own mode is its owner's business
    std::string cacheWhy;
    if (std::optional<std::string> own = OwnFolder(*cache + "/rimbota", cacheWhy))
        return own;
    why += "; " + cacheWhy;
    return std::nullopt;
}

} // namespace rimbota
