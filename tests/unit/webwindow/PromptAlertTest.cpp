/*
 * Runs decodePromptAlert on JSON texts it must accept and on texts it must reject. Accepted texts
 * are compared field by field; rejected ones are parameterised cases, each pairing a text with a
 * fragment the error description must contain. The cases cover three stages of failure: text that
 * does not parse, a top level that is not an object, and a member that is missing or not a string.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "webwindow/PromptAlert.hpp"

using namespace app;

namespace {

TEST(PromptAlert, DecodesTheFourTextsInAnyOrderIgnoringOtherMembers) {
    for (const char* json : {R"({"title":"T","content":"C","yes":"Y","no":"N"})",
                             R"({"no":"N","extra":[1,{}],"yes":"Y","content":"C","title":"T","x":null})"}) {
        auto alert = decodePromptAlert(json);
        ASSERT_TRUE(alert) << json;
        EXPECT_EQ(alert->title, "T");
        EXPECT_EQ(alert->content, "C");
        EXPECT_EQ(alert->yes, "Y");
        EXPECT_EQ(alert->no, "N");
    }
    // Empty strings are still strings, so they decode as they stand.
    auto empty = decodePromptAlert(R"({"title":"","content":"","yes":"","no":""})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "");
}

struct Failure {
    const char* json;
    const char* mentions;  // what the description names
};

class PromptAlertFailure : public testing::TestWithParam<Failure> {};

TEST_P(PromptAlertFailure, FailsWithADescription) {
    auto alert = decodePromptAlert(GetParam().json);
    ASSERT_FALSE(alert);
    // Only a fragment is compared, so the wording around it may change. The quotes belong to the
    // fragment for a member: a bare no would also be found inside the word not.
    EXPECT_NE(alert.error().localizedDescription().find(GetParam().mentions), std::string::npos)
        << alert.error().localizedDescription();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptAlertFailure,
    testing::Values(Failure{"", "not valid"}, Failure{"{", "not valid"}, Failure{"not json", "not valid"},
                    Failure{R"(["T","C","Y","N"])", "an array"}, Failure{R"("T")", "a string"},
                    Failure{R"({"title":"T","content":"C","yes":"Y"})", "\"no\""},
                    Failure{R"({"title":"T","content":"C","yes":1,"no":"N"})", "\"yes\""},
                    Failure{R"({"title":null,"content":"C","yes":"Y","no":"N"})", "\"title\""},
                    Failure{R"({"Title":"T","content":"C","yes":"Y","no":"N"})", "\"title\""},
                    // the first failing member in title, content, yes, no order is the one reported
                    Failure{R"({"no":false,"yes":[],"content":{}})", "\"title\""},
                    Failure{R"({"no":false,"yes":[],"content":{},"title":"T"})", "\"content\""}),
                         testcase::by([](const Failure& c) { return std::string(c.json); }));

} // namespace
