/*
 * Passes reads on to the wrapped file system and reports one failure.
 */
#include "cli/watched_files.h"

#include <utility>

namespace rimbota::cli {

ReadResult WatchedFiles::ReadWholeFile(const std::string& path, std::string& content,
                                       std::string& why) {
    const ReadResult result = m_files->ReadWholeFile(path, content, why);
    // std::exchange empties m_report before the call, so a later failure stays silent.
    if (result == ReadResult::Failed && m_report)
        std::exchange(m_report, nullptr)(why);
    return result;
}

} // namespace rimbota::cli
