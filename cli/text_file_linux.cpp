/*
 * Opens files and takes their bytes through POSIX calls.
 */
#include "cli/text_file.h"

#include <cerrno>
#include <sys/stat.h>

namespace rimbota::cli {

std::FILE* OpenToRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct stat st {};
    // fopen can open a folder for reading, so the open file itself is asked.
    if (file && ::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

int NextByteUnlocked(std::FILE* file) {
    return getc_unlocked(file);
}

} // namespace rimbota::cli
