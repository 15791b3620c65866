/*
 * Checks how a JSON object becomes a BrowserOptions value. Each test writes JSON text, passes it
 * through one small helper and compares the fields. The rule throughout is that a value of the
 * wrong kind is no error: its field keeps the default, and the other fields are still read.
 * Numbers and booleans run as parameterized tables, because their borderline forms are many; texts
 * and key names have tests of their own.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "plugin/BrowserOptions.hpp"

#include <boost/json/parse.hpp>

using namespace app;

namespace {

// The text must be valid JSON with an object at the top, as both parse and as_object throw
// otherwise. Wrong kinds can therefore be tried only inside the object.
BrowserOptions parse(const char* json) { return parseBrowserOptions(boost::json::parse(json).as_object()); }

// The closing comparison with BrowserOptions{} ties the parser's defaults to those of the type
// itself, so the two cannot drift apart.
TEST(BrowserOptions, EmptyObjectGivesEveryDefault) {
    BrowserOptions o = parse("{}");
    EXPECT_EQ(o.orientation, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.topNotchColor, "#000000");
    EXPECT_EQ(o.promptJson, "");
    EXPECT_EQ(o.backUrl, "");
    EXPECT_FALSE(o.isHtml);
    EXPECT_EQ(o.htmlContent, "");
    EXPECT_EQ(o, BrowserOptions{});
}

// Each value differs from its default, so a field that was not read would show. promptJson is
// deliberately broken JSON, which shows that it is carried as plain text, and the unknown key
// "other" is ignored.
TEST(BrowserOptions, TakesEveryFieldOfTheRightKind) {
    BrowserOptions o = parse(R"({"orientation":2,"fullscreen":false,"topNotchColor":" #fff ","promptJson":"{x",
                                 "backUrl":"back.test","isHtml":true,"htmlContent":"<p>hi</p>","other":1})");
    EXPECT_EQ(o.orientation, 2);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.topNotchColor, " #fff ");  // not trimmed or validated
    EXPECT_EQ(o.promptJson, "{x");
    EXPECT_EQ(o.backUrl, "back.test");
    EXPECT_TRUE(o.isHtml);
    EXPECT_EQ(o.htmlContent, "<p>hi</p>");
}

// value is raw JSON pasted after the key, so a JSON string needs its own quotes: "\"2\"" is a text
// and "2" a number.
struct IntegerCase {
    const char* value;
    std::int64_t expected;
};

class Orientation : public testing::TestWithParam<IntegerCase> {};

TEST_P(Orientation, WholeNumbersWithinInt64OnlyElseDefault) {
    std::string json = std::string(R"({"orientation":)") + GetParam().value + "}";
    EXPECT_EQ(parse(json.c_str()).orientation, GetParam().expected) << GetParam().value;
}

// What counts is the value and not its spelling: 2.0 and 2e0 both give 2, while 2.5 falls back to
// 3 rather than being rounded. INT64_MAX is still taken, but one more no longer fits and gives 3
// instead of wrapping to a negative number.
INSTANTIATE_TEST_SUITE_P(
    Values, Orientation,
    testing::Values(IntegerCase{"1", 1}, IntegerCase{"2.0", 2}, IntegerCase{"2e0", 2}, IntegerCase{"-7", -7},
                    IntegerCase{"0", 0}, IntegerCase{"-0.0", 0}, IntegerCase{"9223372036854775807", INT64_MAX},
                    IntegerCase{"-9223372036854775808", INT64_MIN},
                    IntegerCase{"9223372036854775808", 3},  // just past the range
                    IntegerCase{"1e19", 3}, IntegerCase{"2.5", 3}, IntegerCase{"1.5", 3}, IntegerCase{"\"2\"", 3},
                    IntegerCase{"null", 3}, IntegerCase{"[2]", 3}, IntegerCase{"{}", 3},
                    // our choice: a JSON boolean is not a number here
                    IntegerCase{"true", 3}, IntegerCase{"false", 3}),
                         testcase::by([](const IntegerCase& c) { return std::string(c.value); }));

struct BooleanCase {
    const char* value;
    bool expectedFullscreen;  // default true
    bool expectedIsHtml;      // default false
};

// Both fields get the same JSON value because their defaults are opposite. A refused value thus
// shows as the pair true, false, which no accepted value can produce: 1 gives true, true and 0
// gives false, false, but 2 gives true, false.
class Booleans : public testing::TestWithParam<BooleanCase> {};

TEST_P(Booleans, TrueFalseOneAndZeroElseDefault) {
    const char* v = GetParam().value;
    std::string json = std::string(R"({"fullscreen":)") + v + R"(,"isHtml":)" + v + "}";
    BrowserOptions o = parse(json.c_str());
    EXPECT_EQ(o.fullscreen, GetParam().expectedFullscreen) << v;
    EXPECT_EQ(o.isHtml, GetParam().expectedIsHtml) << v;
}

INSTANTIATE_TEST_SUITE_P(Values, Booleans,
                         testing::Values(BooleanCase{"true", true, true}, BooleanCase{"false", false, false},
                                         BooleanCase{"1", true, true}, BooleanCase{"0", false, false},
                                         BooleanCase{"1.0", true, true}, BooleanCase{"0.0", false, false},
                                         BooleanCase{"2", true, false}, BooleanCase{"-1", true, false},
                                         BooleanCase{"0.5", true, false}, BooleanCase{"\"false\"", true, false},
                                         BooleanCase{"\"true\"", true, false}, BooleanCase{"null", true, false},
                                         BooleanCase{"[]", true, false}, BooleanCase{"{}", true, false}),
                         testcase::by([](const BooleanCase& c) { return std::string(c.value); }));

TEST(BrowserOptions, TextsTakeAnyStringAndOtherwiseTheDefault) {
    struct Case {
        const char* value;
        std::optional<std::string> expected;  // absent: the default
    };
    for (auto [value, expected] : {Case{R"("")", ""}, Case{R"("\u00e9 \n")", "\u00e9 \n"}, Case{"null", {}},
                                   Case{"5", {}}, Case{"true", {}}, Case{"[\"a\"]", {}}, Case{"{}", {}}}) {
        // One value goes into all four text fields, so a single case checks that they follow the
        // same rule. With 5, for example, topNotchColor stays "#000000".
        std::string json = std::string("{") + R"("topNotchColor":)" + value + R"(,"promptJson":)" + value +
                           R"(,"backUrl":)" + value + R"(,"htmlContent":)" + value + "}";
        BrowserOptions o = parse(json.c_str());
        EXPECT_EQ(o.topNotchColor, expected.value_or("#000000")) << value;
        EXPECT_EQ(o.promptJson, expected.value_or("")) << value;
        EXPECT_EQ(o.backUrl, expected.value_or("")) << value;
        EXPECT_EQ(o.htmlContent, expected.value_or("")) << value;
    }
}

// Each misspelled key carries a value other than the default, so a match that ignored case would
// break the comparison.
TEST(BrowserOptions, KeysAreCaseSensitive) {
    BrowserOptions o = parse(R"({"fullScreen":false,"Orientation":1,"ishtml":true,"BackUrl":"b","TOPNOTCHCOLOR":"#fff"})");
    EXPECT_EQ(o, BrowserOptions{});
}

} // namespace
