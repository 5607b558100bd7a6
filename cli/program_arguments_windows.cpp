/*
 * Takes the arguments from the wide command line as UTF-8, and sets the console's output to UTF-8.
 * m_texts owns the strings and m_values points into them, so the pointers are taken once m_texts
 * has stopped growing; adding a text later could leave them dangling.
 */
#include "cli/program_arguments.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

namespace rimbota::cli {
namespace {

std::string Utf8(const wchar_t* wide) {
    // A length of -1 makes the count include the terminating NUL: 1 is an empty text, 0 a failure,
    // and both give an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back(); // the terminating NUL
    return text;
}

} // namespace

ProgramArguments::ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i)
            m_texts.push_back(Utf8(wide[i]));
    } else { // not what the C runtime split: keep its texts
        m_texts.assign(argv, argv + argc);
    }
    if (wide)
        ::LocalFree(wide);
    for (std::string& text : m_texts)
        m_values.push_back(text.data());
    m_values.push_back(nullptr);
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace rimbota::cli
