/*
 * Checks strict JSON parsing and compact writing. A parse yields either a value or an error that
 * names the line and column of the fault, and the place can also be stored in a variable of the
 * caller. Unless fragments are allowed, the top level has to be an object or an array. Writing is
 * checked both as a returned string and as text appended to an existing one.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include "platform/foundation/Json.hpp"

using platform::parseJson;

namespace {

struct BadJson {
    const char* text;
    const char* expectedPart; // must appear in the description
};

class JsonRejects : public testing::TestWithParam<BadJson> {};

TEST_P(JsonRejects, SetsErrorNamingTheFault) {
    auto value = parseJson(GetParam().text);
    ASSERT_FALSE(value);
    EXPECT_NE(value.error().localizedDescription().find(GetParam().expectedPart), std::string::npos)
        << value.error().localizedDescription();
}

INSTANTIATE_TEST_SUITE_P(Strict, JsonRejects,
                         testing::Values(BadJson{"", "line 1, column 1"},
                                         BadJson{"not json", "line 1, column 1"},
                                         BadJson{"{\"version\": \"1.0\",}", "line 1, column 19"},
                                         BadJson{"{\n  \"a\": 1\n", "line 3, column 1"},
                                         BadJson{"{} {}", "line 1, column 4"},
                                         BadJson{"// c\n{}", "line 1, column 1"},
                                         BadJson{"\"1.0\"", "top level is a string"},
                                         BadJson{"42", "top level is a number"},
                                         BadJson{"null", "top level is null"}),
                         testcase::by([](const BadJson& c) { return std::string(c.text); }));

TEST(Json, AcceptsObjectsAndArraysAtTheTop) {
    auto object = parseJson(" {\"version\":\"1.4.2\",\"x\":[1,2]} \n");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->at("version").as_string(), "1.4.2");
    EXPECT_TRUE(parseJson("[]"));
}

TEST(Json, DeeplyNestedMembersStillParse) {
    std::string nested = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(parseJson("{\"title\":\"t\",\"extra\":" + nested + "}"));
    // Input this deep has to come back as an error, without using up the stack.
    EXPECT_FALSE(parseJson(std::string(100000, '['))) << "depth stays bounded";
}

TEST(Json, FragmentsOnlyWhenAllowed) {
    auto value = parseJson("\"text\"", true);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_string(), "text");
    EXPECT_FALSE(parseJson("\"text\""));
}

TEST(Json, EachFailureNamesItsOwnPlace) {
    platform::TextPosition where;
    auto first = parseJson("x", false, &where);
    ASSERT_FALSE(first);
    EXPECT_EQ(where.line, 1u);
    EXPECT_EQ(where.column, 1u);
    EXPECT_TRUE(parseJson("{}", false, &where));
    EXPECT_EQ(where.column, 1u) << "a success leaves the place alone";
    // Three characters are read before the input ends, so the fault is at column 4, and the place
    // left by the first failure is overwritten.
    auto second = parseJson("[1,", false, &where);
    ASSERT_FALSE(second);
    EXPECT_EQ(where.column, 4u);
    EXPECT_NE(second.error().localizedDescription(), first.error().localizedDescription());
}

TEST(Json, SerializesCompactly) {
    auto value = parseJson("{ \"a\" : [ 1 , true , null , \"x\\\"y\" ] }");
    ASSERT_TRUE(value);
    EXPECT_EQ(platform::serializeJson(*value), "{\"a\":[1,true,null,\"x\\\"y\"]}");
}

TEST(Json, AppendsTheSameTextAsItWritesWhateverItsLength) {
    // Longer than the chunks it is written in, with escapes across their edges.
    std::string text;
    // Every seventh piece is a quote and a newline, which both need escaping. The pattern repeats
    // every 14 characters, so the escapes fall at shifting places against chunks whose size is not
    // a multiple of that.
    for (int i = 0; i < 20000; ++i) text += (i % 7 == 0) ? "\"\n" : "xy";
    const boost::json::value value = {{"text", text}, {"list", {1, 2.5, nullptr}}};
    // The text already in the string must survive, which shows that the writer appends and does
    // not start over.
    std::string out = "head:";
    platform::serializeJsonTo(value, out);
    EXPECT_EQ(out, "head:" + platform::serializeJson(value));
}

} // namespace
