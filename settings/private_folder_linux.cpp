/*
 * Finds a folder that only the current user can enter, and says in words why a candidate fails.
 * PrivateFolder tries the runtime folder first, then makes its own under the temporary folder.
 * Both candidates go through NotPrivate, where an empty result means the folder passed.
 */
#include "settings/private_folder_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::optional<std::string> PrivateFolder(std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && !NotPrivate(runtime))
        return std::string(runtime);
    // No runtime folder (or none fit to use): one of our own.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/rimbota-" +
                               std::to_string(::geteuid());
    // EEXIST goes on to the check below, which decides whether a folder already there is fit to
    // use.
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

} // namespace rimbota
