#include "cli/text_file.h"

namespace rimbota::cli {

std::FILE* OpenToRead(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

} // namespace rimbota::cli
