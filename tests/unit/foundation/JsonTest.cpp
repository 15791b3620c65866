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
    std::optional<platform::Error> error;
    EXPECT_FALSE(parseJson(GetParam().text, error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find(GetParam().expectedPart), std::string::npos)
        << error->localizedDescription();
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
    std::optional<platform::Error> error;
    auto object = parseJson(" {\"version\":\"1.4.2\",\"x\":[1,2]} \n", error);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->at("version").as_string(), "1.4.2");
    EXPECT_TRUE(parseJson("[]", error));
    EXPECT_FALSE(error);
}

TEST(Json, DeeplyNestedMembersStillParse) {
    std::optional<platform::Error> error;
    std::string nested = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(parseJson("{\"title\":\"t\",\"extra\":" + nested + "}", error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(parseJson(std::string(100000, '['), error)) << "depth stays bounded";
}

TEST(Json, FragmentsOnlyWhenAllowed) {
    std::optional<platform::Error> error;
    auto value = parseJson("\"text\"", error, true);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_string(), "text");
    EXPECT_FALSE(error);
}

TEST(Json, SharedErrorSlotKeepsTheLastFailure) {
    std::optional<platform::Error> slot;
    EXPECT_FALSE(parseJson("x", slot));
    auto first = slot->localizedDescription();
    EXPECT_TRUE(parseJson("{}", slot));
    EXPECT_EQ(slot->localizedDescription(), first) << "a success must leave the slot alone";
    EXPECT_FALSE(parseJson("[1,", slot));
    EXPECT_NE(slot->localizedDescription(), first);
}

TEST(Json, SerializesCompactly) {
    std::optional<platform::Error> error;
    auto value = parseJson("{ \"a\" : [ 1 , true , null , \"x\\\"y\" ] }", error);
    ASSERT_TRUE(value);
    EXPECT_EQ(platform::serializeJson(*value), "{\"a\":[1,true,null,\"x\\\"y\"]}");
}

} // namespace
