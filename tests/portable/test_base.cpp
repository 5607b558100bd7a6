// The shared text and number helpers, with the one place where two callers
// keep different rules on purpose: leading zeros in a dotted-quad address.

#include "base/numbers.h"
#include "base/text.h"
#include "tests/portable/check.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

using rimbota::LeadingZeros;

struct QuadRow {
    const char* text;
    std::optional<std::uint32_t> allowed; // the TV sender's and the simulator's rule
    std::optional<std::uint32_t> refused; // the hosts-file reader's rule
};

const QuadRow kQuads[] = {
    {"127.0.0.1", 0x7F000001u, 0x7F000001u},
    {"0.0.0.0", 0u, 0u},
    {"255.255.255.255", 0xFFFFFFFFu, 0xFFFFFFFFu},
    // The difference kept: "010" is 10 to the sender, no address to the hosts file.
    {"127.000.000.010", 0x7F00000Au, std::nullopt},
    {"010.0.0.1", 0x0A000001u, std::nullopt},
    {"256.0.0.1", std::nullopt, std::nullopt},
    {"1.2.3", std::nullopt, std::nullopt},
    {"1.2.3.4.", std::nullopt, std::nullopt},
    {"1.2.3.0004", std::nullopt, std::nullopt},
    {"1..3.4", std::nullopt, std::nullopt},
    {" 1.2.3.4", std::nullopt, std::nullopt},
    {"1.2.3.4 ", std::nullopt, std::nullopt},
    {"+1.2.3.4", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
};

std::string Shown(const std::optional<std::uint32_t>& a) {
    return a ? std::to_string(*a) : std::string("none");
}

} // namespace

RIMBOTA_TEST(DottedQuadsUnderBothRules) {
    for (const QuadRow& row : kQuads) {
        CHECK_EQ(Shown(rimbota::ParseDottedQuad(row.text, LeadingZeros::Allowed)),
                 Shown(row.allowed));
        CHECK_EQ(Shown(rimbota::ParseDottedQuad(row.text, LeadingZeros::Refused)),
                 Shown(row.refused));
    }
}

RIMBOTA_TEST(DecimalsAndNames) {
    CHECK(rimbota::ParseDecimal("65535", 1, 65535) == 65535L);
    CHECK(!rimbota::ParseDecimal("65536", 1, 65535));
    CHECK(!rimbota::ParseDecimal("0", 1, 65535));
    CHECK(rimbota::ParseDecimal("007", 0, 10) == 7L);
    for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1.0", "0x10", "1234567890123456789"})
        CHECK(!rimbota::ParseDecimal(bad, 0, 2000000000));
    CHECK(rimbota::AllDigits("0123") && !rimbota::AllDigits("") && !rimbota::AllDigits("12a"));
    CHECK(rimbota::SameAsciiName("Samsung_TV Den", "SAMSUNG_tv den"));
    CHECK(!rimbota::SameAsciiName("\xc3\x89", "\xc3\xa9")); // only ASCII letters fold
    CHECK(!rimbota::SameAsciiName("a", "ab"));
    CHECK_EQ(std::string(rimbota::TrimBlanks(" \t a b\t ")), std::string("a b"));
    CHECK_EQ(std::string(rimbota::TrimBlanks("\r\na\r")), std::string("\r\na\r"));
}

RIMBOTA_TEST_MAIN()
