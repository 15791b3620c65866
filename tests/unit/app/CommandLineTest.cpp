/*
 * Feeds argument lists to parseCommandLine and checks either the options that come back or the
 * exact text of the error. Several cases go one step further and pass the options to appFolders,
 * which turns them into the folders and the development address of a run. The parser's result is
 * tested for success before its value is read, and no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.hpp"

#include <filesystem>
#include "platform/foundation/Paths.hpp"

using namespace app;

namespace {

using Args = std::vector<std::string_view>;

TEST(CommandLine, ReadsEveryOption) {
    auto options = parseCommandLine(Args{"--bundle", "/b", "--library", "/l", "--headless", "--device", "phone",
                                         "--inspect", "--screenshot", "/s.png", "--exit-when-loaded", "--dev", "/w",
                                         "--automation", "--rendering", "safe"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->bundle, "/b");
    EXPECT_EQ(options->library, "/l");
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->device, "phone");
    EXPECT_TRUE(options->inspect);
    EXPECT_EQ(options->screenshot, "/s.png");
    EXPECT_TRUE(options->exitWhenLoaded);
    EXPECT_EQ(options->dev, "/w");
    EXPECT_TRUE(options->automation);
    EXPECT_EQ(options->rendering, "safe");
    // The --dev value has to reach the run's folders as well, not just the parsed options.
    EXPECT_EQ(appFolders(*options).development, "/w");
}

TEST(CommandLine, ValuesMayFollowAnEqualsSign) {
    // Both spellings are mixed in one call: --device takes the next argument while its neighbours
    // carry their value after "=".
    auto options = parseCommandLine(Args{"--bundle=/b", "--library=/l=x", "--device", "phone", "--screenshot=s.png"});
    ASSERT_TRUE(options) << options.error().localizedDescription();
    EXPECT_EQ(options->bundle, "/b");
    EXPECT_EQ(options->library, "/l=x");  // only the first "=" splits
    EXPECT_EQ(options->device, "phone");
    EXPECT_EQ(options->screenshot, "s.png");
    EXPECT_FALSE(options->help);
    for (auto help : {"--help", "-h"}) {
        options = parseCommandLine(Args{"--bundle", "/b", help});
        ASSERT_TRUE(options);
        EXPECT_TRUE(options->help);
    }
}

TEST(CommandLine, NothingGivenMeansDefaults) {
    // Index 0 holds the program's name, so a count of 1 means that no argument was given.
    const char* argv[] = {"loopview"};
    auto options = parseCommandLine(1, argv);
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->bundle || options->library || options->headless);
}

TEST(CommandLine, RejectsWhatItDoesNotKnow) {
    struct Case {
        Args args;
        const char* description;
    };
    // An empty value counts as a missing one in either spelling, and a switch refuses even a value
    // that sounds sensible. An unknown option is quoted whole, "=red" included, while a known one
    // is named without its value.
    for (const auto& c : {Case{{"--helps"}, "unknown option '--helps'"},
                          Case{{"-x"}, "unknown option '-x'"},
                          Case{{"--bundle"}, "option --bundle needs a value"},
                          Case{{"--library", ""}, "option --library needs a value"},
                          Case{{"--bundle="}, "option --bundle needs a value"},
                          Case{{"--headless=yes"}, "option --headless takes no value"},
                          Case{{"--rendering", "fast"}, "option --rendering takes auto, safe or native, not 'fast'"},
                          Case{{"--colour=red"}, "unknown option '--colour=red'"}}) {
        auto options = parseCommandLine(c.args);
        ASSERT_FALSE(options);
        EXPECT_EQ(options.error().localizedDescription(), c.description);
    }
    EXPECT_NE(usageText("loopview").find("--bundle DIR"), std::string::npos);
}

TEST(CommandLine, OtherArgumentsAreItemsToOpen) {
    const auto cwd = std::filesystem::current_path();
    // Items may stand between options. "1a:b" is taken as a file name because a URL scheme has to
    // begin with a letter, while "web+x:y" stays as it is. The empty argument is dropped, and "--"
    // only ends the options, so seven items remain.
    auto options = parseCommandLine(Args{"myapp://note/3?x=1", "--bundle", "/b", "notes/../a.md", "/abs/b.md",
                                         "web+x:y", "1a:b", "", "--", "--headless", "-n.md"});
    ASSERT_TRUE(options) << options.error().localizedDescription();
    EXPECT_EQ(options->bundle, "/b");
    EXPECT_FALSE(options->headless) << "after --, an item";
    EXPECT_EQ(options->open, (std::vector<std::string>{"myapp://note/3?x=1", (cwd / "a.md").string(), "/abs/b.md",
                                                       "web+x:y", (cwd / "1a:b").string(),
                                                       (cwd / "--headless").string(), (cwd / "-n.md").string()}));
    options = parseCommandLine(Args{"--headless"});
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->open.empty());
}

TEST(CommandLine, GivesTheRunsFolders) {
    auto options = parseCommandLine(Args{"--bundle", "/B", "--library", "/L"});
    ASSERT_TRUE(options);
    EXPECT_EQ(appFolders(*options), (platform::AppFolders{"/B", "/L"}));

    // Relative folders are taken from the working directory, so lines and file: URLs name full paths.
    options = parseCommandLine(Args{"--bundle", "res/./b/", "--library", "../lib"});
    ASSERT_TRUE(options);
    const auto cwd = std::filesystem::current_path();
    // The paths are normalised as well as made absolute: "res/./b/" loses its dot and its trailing
    // slash, and "../lib" ends up beside the working directory.
    EXPECT_EQ(appFolders(*options), (platform::AppFolders{(cwd / "res/b").string(), (cwd.parent_path() / "lib").string()}));

    // Not given: the defaults.
    options = parseCommandLine(Args{});
    ASSERT_TRUE(options);
    EXPECT_EQ(appFolders(*options),
              (platform::AppFolders{platform::defaultBundleResourceDirectory(), platform::defaultLibraryDirectory()}));
}

} // namespace

namespace {

TEST(CommandLine, DevUrlTakesOnlyALoopbackHttpAddress) {
    struct Case {
        const char* url;
        bool taken;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"http://localhost:5173/", true},
             {"http://localhost:5173", true},
             {"HTTP://LocalHost:8080/app/", true},
             {"http://127.0.0.1:4200/", true},
             {"http://127.1.2.3:3000/", true},
             {"http://[::1]:5173/", true},
             {"http://localhost/", true},
             {"https://localhost:5173/", false},
             {"http://example.com:5173/", false},
             {"http://localhost.example.com/", false},
             {"http://128.0.0.1/", false},
             {"http://127.0.0.1.example.com/", false},
             {"http://127.0.0/", false},
             {"http://127.0.0.256/", false},
             {"http://0x7f.0.0.1/", false},
             {"http://192.168.1.2:5173/", false},
             {"file:///home/me/index.html", false},
             {"localhost:5173", false},
             {"/index.html", false},
         }) {
        auto options = parseCommandLine(Args{"--dev-url", c.url});
        EXPECT_EQ(options.ok(), c.taken) << c.url;
        if (options) {
            EXPECT_EQ(appFolders(*options).developmentServer, c.url);
        } else {
            EXPECT_EQ(options.error().localizedDescription(),
                      "--dev-url takes an http address on this machine (http://localhost:5173/), not '" +
                          std::string(c.url) + "'");
        }
    }
    EXPECT_FALSE(parseCommandLine(Args{"--dev-url"}));
    EXPECT_NE(usageText("loopview").find("--dev-url URL"), std::string::npos);
}

} // namespace
