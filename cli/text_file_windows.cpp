#include "cli/text_file.h"

#include "base/system_text_windows.h"

namespace rimbota::cli {

// The name goes to the system in UTF-16: fopen would read it in the ANSI
// code page.
std::FILE* OpenToRead(const std::string& path) {
    return ::_wfopen(Utf16(path).c_str(), L"rb");
}

int NextByteUnlocked(std::FILE* file) {
    return _getc_nolock(file);
}

} // namespace rimbota::cli
