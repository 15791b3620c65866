// The relay's detail, "<name>\n<body>", as the page world sends it and as a
// hostile page may forge it: the name is what precedes the first line break,
// the body the rest, untouched.

#include "platform/gtk/BridgeScripts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::gtk::bridge {
namespace {

struct DetailCase {
    const char* label;
    std::string detail;
    std::optional<std::string> name;  // nullopt: refused
    std::string body;
};

TEST(BridgeScriptsTest, RelayedDetailSplitsAtTheFirstLineBreak) {
    const DetailCase cases[] = {
        {"call", "shell\n{\"callbackId\":\"1\"}", "shell", "{\"callbackId\":\"1\"}"},
        {"console", std::string(kConsoleName) + "\n{\"level\":\"log\",\"text\":\"a\\nb\"}", kConsoleName,
         "{\"level\":\"log\",\"text\":\"a\\nb\"}"},
        {"body with raw line breaks", "shell\nnot\njson", "shell", "not\njson"},
        {"empty body", "shell\n", "shell", ""},
        {"no line break", "shell", std::nullopt, ""},
        {"no name", "\n{}", std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto relayed = decodeRelayed(c.detail, std::string("http://localhost:64000/"), true);
        ASSERT_EQ(relayed.has_value(), c.name.has_value()) << c.label;
        if (!relayed) continue;
        EXPECT_EQ(relayed->name, *c.name) << c.label;
        EXPECT_EQ(relayed->bodyJson, c.body) << c.label;
        EXPECT_EQ(relayed->url, "http://localhost:64000/") << c.label;
        EXPECT_TRUE(relayed->top) << c.label;
    }
}

} // namespace
} // namespace platform::gtk::bridge
