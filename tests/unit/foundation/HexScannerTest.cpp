/*
 * Runs a table of texts through a hexadecimal scanner that returns a 64-bit number and has no
 * separate sign of failure: text without leading hex digits gives 0.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "platform/foundation/HexScanner.hpp"

namespace {

struct Case {
    const char* text;
    std::uint64_t expected;
};

class HexScanner : public testing::TestWithParam<Case> {};

TEST_P(HexScanner, ScansLikeATextScanner) {
    EXPECT_EQ(platform::scanHexLongLong(GetParam().text), GetParam().expected) << GetParam().text;
}

// Scanning stops at the first character that is not a hex digit, so "12zz34" gives 0x12. Sixteen F
// digits fill 64 bits; a larger value stays at that maximum, while leading zeros do not count
// towards it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexScanner,
    testing::Values(Case{"FF8800", 0xFF8800}, Case{"ff8800", 0xFF8800}, Case{"0x1A", 0x1A}, Case{"0X1a", 0x1A},
                    Case{" \t\r\n\v\f2b", 0x2B}, Case{"\u00A0\u2028" "10", 0x10},
                    Case{"12zz34", 0x12}, Case{"", 0}, Case{"   ", 0}, Case{"zz", 0}, Case{"#FF0000", 0},
                    Case{"0x", 0}, Case{"0xg", 0}, Case{"-1", 0},
                    Case{"FFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFull}, Case{"0123456789abcdef", 0x0123456789ABCDEFull},
                    Case{"10000000000000000", 0xFFFFFFFFFFFFFFFFull},
                    Case{"00000000000000000000001", 1}),
                         testcase::by([](const Case& c) { return std::string(c.text); }));

} // namespace
