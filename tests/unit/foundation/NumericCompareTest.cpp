/*
 * Runs platform::compareNumeric over a table of string pairs and checks how the first string
 * orders against the second. Every row becomes its own parameterised test, named by testcase::by
 * from both strings joined with " vs ". Together the rows pin two rules: runs of digits compare as
 * whole numbers, and other characters compare by code.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "platform/foundation/NumericCompare.hpp"

using platform::ComparisonResult;

namespace {

struct Case {
    const char* receiver;
    const char* other;
    ComparisonResult expected;
};

class NumericCompare : public testing::TestWithParam<Case> {};

TEST_P(NumericCompare, OrdersAsExpected) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::compareNumeric(c.receiver, c.other), c.expected) << c.receiver << " vs " << c.other;
}

constexpr auto Asc = ComparisonResult::OrderedAscending;
constexpr auto Same = ComparisonResult::OrderedSame;
constexpr auto Desc = ComparisonResult::OrderedDescending;

// "1.10" against "1.9" is Desc because the run 10 exceeds 9, while a plain character comparison
// would see '1' before '9' and say Asc. In the last row the byte 0xC3 must rank above 'z' (0x7A),
// which fails if bytes are compared as signed chars, since 0xC3 would then be negative.
INSTANTIATE_TEST_SUITE_P(
    Versions, NumericCompare,
    testing::Values(Case{"1.4.2", "1.4.2", Same}, Case{"1.10", "1.9", Desc}, Case{"1.9", "1.10", Asc},
                    Case{"2.0", "1.99", Desc}, Case{"1.0", "1.0.1", Asc}, Case{"1.0.1", "1.0", Desc},
                    Case{"", "", Same}, Case{"", "0", Asc}, Case{"1.0", "", Desc},
                    // Leading zeros do not change a run's value.
                    Case{"1.01", "1.1", Same}, Case{"007", "7", Same}, Case{"010", "9", Desc},
                    // Runs longer than any machine integer.
                    Case{"1.123456789012345678901234567890", "1.123456789012345678901234567891", Asc},
                    Case{"99999999999999999999999", "100000000000000000000000", Asc},
                    // Other characters by code, case-sensitively.
                    Case{"1.0a", "1.0b", Asc}, Case{"1.0B", "1.0a", Asc}, Case{"a", "A", Desc},
                    Case{"1.0-beta", "1.0.1", Asc}, Case{"v2", "v10", Asc},
                    // A digit against a non-digit compares by code too.
                    Case{"1.a", "1.1", Desc}, Case{"1a", "12", Asc}, Case{"\xC3\xA9", "z", Desc}),
                         testcase::by([](const Case& c) { return std::string(c.receiver) + " vs " + c.other; }));

} // namespace
