/*
 * Gathers tests into one list before main() starts and runs them in a single loop, using
 * exceptions as the way out of a test. RIMBOTA_TEST defines a static Register whose constructor
 * adds the test to Tests(). The check macros and SKIP throw Failure or Skipped, which RunAll()
 * catches and turns into counts and an exit code. Row() is shared text that a table test sets
 * before checking a row, so that a failure can name it.
 */
#pragma once

// A small test harness on the C++ library alone, for the tests that run on
// every platform, Windows under Wine included, where there is no Qt.
//
//   RIMBOTA_TEST(Name) { CHECK(x == 1); CHECK_EQ(a, b); }
//
// Each test runs in file order; a failed check reports its place and values
// and ends that test. The program exits 1 when any test failed, 77 when all
// that ran were skipped. An argument runs only the tests whose names contain it.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rimbota::check {

// Not derived from std::exception, so a test that catches std::exception around its own calls
// doesn't swallow a failed check. The same holds for Skipped.
struct Failure {
    std::string what;
};

struct Skipped {
    std::string why;
};

struct Test {
    const char* name;
    void (*body)();
};

// Created on first use, because Register objects in different source files are constructed in no
// fixed order and each needs the list ready.
inline std::vector<Test>& Tests() {
    static std::vector<Test> tests;
    return tests;
}

struct Register {
    Register(const char* name, void (*body)()) { Tests().push_back({name, body}); }
};

// Printable forms of values: texts quoted with their control bytes escaped.
inline std::string Show(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // byte; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}
inline std::string Show(const std::string& text) {
    return Show(std::string_view(text));
}
inline std::string Show(const char* text) {
    return Show(std::string_view(text));
}
// Without this overload the template would print 1 or 0.
inline std::string Show(bool b) {
    return b ? "true" : "false";
}
// Values compared with CHECK_EQ need an operator<< unless an overload above takes them.
template <typename T> std::string Show(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Throwing ends the test even from inside a helper function, and destroys its local objects on the
// way.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
    throw Failure{std::string(file) + ":" + std::to_string(line) + ": " + what};
}

// What a table row adds to a failure message.
inline std::string& Row() {
    static std::string row;
    return row;
}

inline int RunAll(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    int failed = 0;
    int passed = 0;
    int skipped = 0;
    for (const Test& t : Tests()) {
        // An empty argument filters nothing.
        if (!only.empty() && std::string_view(t.name).find(only) == std::string_view::npos)
            continue;
        // Otherwise a row left by an earlier test would be shown with this one's failure.
        Row().clear();
        try {
            t.body();
            ++passed;
            std::printf("PASS   %s\n", t.name);
        } catch (const Skipped& s) {
            ++skipped;
            std::printf("SKIP   %s: %s\n", t.name, s.why.c_str());
        } catch (const Failure& f) {
            ++failed;
            std::printf("FAIL!  %s: %s%s\n", t.name, f.what.c_str(),
                        Row().empty() ? "" : (" (row " + Row() + ")").c_str());
        } catch (const std::exception& e) {
            ++failed;
            std::printf("FAIL!  %s: exception: %s\n", t.name, e.what());
        }
        // Keeps the results so far visible if a later test crashes the program.
        std::fflush(stdout);
    }
    std::printf("Totals: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
    if (failed > 0)
        return 1;
    // One pass among skips gives 0, and so does a filter that matches no test.
    return passed == 0 && skipped > 0 ? 77 : 0;
}

} // namespace rimbota::check

// The function is declared first so that Register can take its address; the braces after the macro
// become its body.
#define RIMBOTA_TEST(name)                                                                         \
    static void name();                                                                            \
    static const ::rimbota::check::Register name##_registered(#name, name);                        \
    static void name()

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            ::rimbota::check::Fail(__FILE__, __LINE__, "CHECK(" #cond ")");                        \
    } while (0)

// Binding to references evaluates each argument once, though the values are used again in the
// message. The prefixed names avoid hiding variables used in the arguments.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto& rimbota_a = (actual);                                                          \
        const auto& rimbota_e = (expected);                                                        \
        if (!(rimbota_a == rimbota_e))                                                             \
            ::rimbota::check::Fail(__FILE__, __LINE__,                                             \
                                   #actual " is " + ::rimbota::check::Show(rimbota_a) +            \
                                       ", expected " + ::rimbota::check::Show(rimbota_e));         \
    } while (0)

#define SKIP(why)                                                                                  \
    throw ::rimbota::check::Skipped {                                                              \
        why                                                                                        \
    }

// Use it in just one source file of each test program.
#define RIMBOTA_TEST_MAIN()                                                                        \
    int main(int argc, char** argv) {                                                              \
        return ::rimbota::check::RunAll(argc, argv);                                               \
    }
