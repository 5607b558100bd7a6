#pragma once

// The command line as UTF-8 texts, as every text inside the tools is: Windows
// gives it in UTF-16 (its char arguments would be in the ANSI code page), so
// it is taken from there; elsewhere the bytes are passed on as they are.
// Standard output is made ready for UTF-8 too, where that takes a step.

#include <string>
#include <vector>

namespace rimbota::cli {

class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int Count() const { return static_cast<int>(m_values.size()) - 1; }
    // argv-style: Count() texts, then a null pointer.
    char** Values() { return m_values.data(); }

private:
    std::vector<std::string> m_texts; // where the platform gave other texts

    std::vector<char*> m_values;
};

} // namespace rimbota::cli
