#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "webwindow/StripColor.hpp"

using namespace app;

namespace {

struct Case {
    const char* text;
    double red, green, blue;
};

class StripColor : public testing::TestWithParam<Case> {};

TEST_P(StripColor, ReadsHexTextAsOpaqueRgb) {
    const auto& c = GetParam();
    auto color = stripColorFromHexString(c.text);
    EXPECT_DOUBLE_EQ(color.red, c.red) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(color.green, c.green) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(color.blue, c.blue) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(color.alpha, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, StripColor,
    testing::Values(Case{"#FF0000", 1, 0, 0}, Case{"  #FF0000\n", 1, 0, 0}, Case{"\u00A0#FF0000\u2028", 1, 0, 0},
                    Case{"0xff", 0, 0, 1}, Case{"#FF#00#00", 1, 0, 0},
                    Case{"FF 00 00", 0, 0, 1},   // reading stops at the first blank
                    Case{"#  FF", 0, 0, 1},      // blanks left by the removed hash are skipped
                    Case{"FFF", 0, 15 / 255.0, 1},  // no short-form expansion
                    Case{"#AABBCCDD", 0xBB / 255.0, 0xCC / 255.0, 0xDD / 255.0},
                    Case{"#12345678901234567890", 1, 1, 1},  // too large: all bits set
                    Case{"", 0, 0, 0}, Case{"red", 0, 0, 0}, Case{"#", 0, 0, 0},
                    Case{"beef", 0, 0xBE / 255.0, 0xEF / 255.0}),  // a word read as far as its hex letters go
    testcase::by([](const Case& c) { return std::string(c.text); }));

} // namespace
