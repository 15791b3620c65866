// The remembered port: the order of the search and the memory file.
#include "app/LocalWebServer.hpp"
#include "app/ServerPort.hpp"

#include "unit/foundation/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

// The range includes both ends, and a remembered port inside it moves to the front without being
// tried twice: 64002 in 64000-64003 gives 64002, 64000, 64001, 64003. A first port above the last
// gives an empty list.
TEST(ServerPort, SearchOrderTriesTheRememberedPortFirstAndOnce) {
    using Ports = std::vector<std::uint16_t>;
    struct Case {
        std::optional<std::uint16_t> remembered;
        std::uint16_t first, last;
        Ports order;
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, 64000, 64003, {64000, 64001, 64002, 64003}},
             {64002, 64000, 64003, {64002, 64000, 64001, 64003}},
             {64000, 64000, 64003, {64000, 64001, 64002, 64003}},
             {64003, 64000, 64003, {64003, 64000, 64001, 64002}},
             {63999, 64000, 64002, {64000, 64001, 64002}},  // out of the range: not tried
             {65535, 65533, 65534, {65533, 65534}},
             {65534, 65533, 65534, {65534, 65533}},
             {std::nullopt, 5, 4, {}},
         }) {
        EXPECT_EQ(app::portSearchOrder(c.remembered, c.first, c.last), c.order)
            << (c.remembered ? std::to_string(*c.remembered) : "none") << " in " << c.first << "-" << c.last;
    }
    // 65534 - 64000 + 1 = 1535 ports: the remembered one is moved to the front, not added to the
    // count.
    auto whole = app::portSearchOrder(64100, 64000, 65534);
    EXPECT_EQ(whole.size(), 1535u);
    EXPECT_EQ(whole.front(), 64100);
    EXPECT_EQ(whole.back(), 65534);
}

// The whole text has to be digits, with at most one newline after them, and the value must lie in
// 1 to 65535. So "64017\n" is read, while a leading space, a sign, a second newline or a trailing
// letter makes the text no port at all.
TEST(ServerPort, ParsesOnlyAPortNumber) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    for (const auto& c : std::vector<Case>{
             {"64000", 64000},
             {"64017\n", 64017},
             {"1", 1},
             {"65535", 65535},
             {"", std::nullopt},
             {"\n", std::nullopt},
             {"0", std::nullopt},
             {"65536", std::nullopt},
             {"640000", std::nullopt},
             {"-1", std::nullopt},
             {" 64000", std::nullopt},
             {"64000\n\n", std::nullopt},
             {"64000x", std::nullopt},
             {"+64000", std::nullopt},
         }) {
        EXPECT_EQ(app::parseRememberedPort(c.text), c.port) << '"' << c.text << '"';
    }
}

TEST(ServerPort, RemembersInTheLibraryFolderForTheUserAlone) {
    TempDir dir;
    const std::string library = dir.path() + "/Library";  // not made yet
    // A folder that does not exist yet reads as nothing remembered, and the first rememberPort
    // below creates it.
    EXPECT_FALSE(app::readRememberedPort(library));
    ASSERT_TRUE(app::rememberPort(library, 64003));
    EXPECT_EQ(app::readRememberedPort(library), 64003);
    // A second call replaces the remembered port, so the file holds one value and not a list.
    ASSERT_TRUE(app::rememberPort(library, 64001));
    EXPECT_EQ(app::readRememberedPort(library), 64001);

    struct stat file {}, folder {};
    ASSERT_EQ(::stat(app::rememberedPortPath(library).c_str(), &file), 0);
    ASSERT_EQ(::stat(library.c_str(), &folder), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions to
    // compare.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // Contents that are not a port read the same as no file, so a damaged memory does not stop the
    // search for a port.
    std::ofstream(app::rememberedPortPath(library)) << "garbage";
    EXPECT_FALSE(app::readRememberedPort(library));
    EXPECT_FALSE(app::readRememberedPort(""));
    // Only the last folder of the path may be created. Here its parents are missing too, so the
    // call reports failure.
    EXPECT_FALSE(app::rememberPort(dir.path() + "/no/such/parent", 64000));
}

} // namespace

namespace {

// Each setting is decided by itself: a value in the section wins, and an unset one falls back to
// the mode, which gives "index.html" and redirects in development and neither otherwise. With
// {nullopt, false} in development, the fallback comes from the mode and the redirect setting from
// the section.
TEST(ServingRules, TheConfigurationDecidesElseTheRunsMode) {
    using Section = platform::shell::ServerSection;
    struct Case {
        Section section;
        bool development;
        std::string fallback;
        bool folderRedirects;
    };
    for (const auto& c : std::vector<Case>{
             {{}, false, "", false},
             {{}, true, "index.html", true},
             {{"200.html", true}, false, "200.html", true},
             {{"200.html", std::nullopt}, true, "200.html", true},
             {{"", false}, true, "", false},  // turned off in dev mode too
             {{std::nullopt, false}, true, "index.html", false},
         }) {
        auto rules = app::servingRulesFor(c.section, c.development);
        EXPECT_EQ(rules.fallback, c.fallback) << c.section.fallback.value_or("(none)") << " dev " << c.development;
        EXPECT_EQ(rules.folderRedirects, c.folderRedirects) << c.section.fallback.value_or("(none)") << " dev " << c.development;
    }
}

} // namespace
