/*
 * Keeps the caller's argument pointers, uncopied, and ends them with null.
 */
#include "cli/program_arguments.h"

namespace rimbota::cli {

ProgramArguments::ProgramArguments(int argc, char** argv) {
    m_values.assign(argv, argv + argc);
    m_values.push_back(nullptr);
}

} // namespace rimbota::cli
