// The variables that would open an unauthenticated inspector on TCP go unless
// the command line asks for remote inspection.
#include "app/StartupSafety.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace app;

namespace {

// Sets a variable for the life of the object, then puts back what was there.
struct ScopedVariable {
    ScopedVariable(const char* variable, const char* value) : name(variable) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. If the variable was not set, before stays empty and the destructor removes the
        // variable again.
        if (const char* old = std::getenv(name)) before = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (before) ::setenv(name, before->c_str(), 1);
        else ::unsetenv(name);
    }
    // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* name;
    std::optional<std::string> before;
};

TEST(StartupSafety, InspectorVariablesGoUnlessInspectionIsAskedFor) {
    struct Case {
        const char* name;
        CommandLineOptions options;
        bool kept;
    };
    CommandLineOptions inspect, automation;
    inspect.inspect = true;
    automation.automation = true;
    // Both variables are set again for each case, because the case before may have removed them.
    for (const auto& c : {Case{"no flag", {}, false}, Case{"--inspect", inspect, true},
                          Case{"--automation", automation, true}}) {
        ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
        ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
        const auto removed = removeRemoteInspectorVariables(c.options);
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, c.kept) << c.name;
        EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER") != nullptr, c.kept) << c.name;
        // The result lists what was removed, so it has two entries without a flag and none when
        // either flag keeps the variables.
        EXPECT_EQ(removed.size(), c.kept ? 0u : 2u) << c.name;
    }
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");
    ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    EXPECT_TRUE(removeRemoteInspectorVariables({}).empty()) << "nothing to remove, nothing said";
}

// The Library folder comes first, followed by the app's folder under the data, cache and config
// homes. The three variables are fixed so that the expected paths do not depend on the user who
// runs the test.
TEST(StartupSafety, TheAppsPrivateFoldersAreEachNamedOnce) {
    ScopedVariable data("XDG_DATA_HOME", "/home/u/.local/share"), cache("XDG_CACHE_HOME", "/home/u/.cache"),
        config("XDG_CONFIG_HOME", "/home/u/.config");
    platform::AppFolders own{.bundle = "/b", .library = "/home/u/.local/share/org.example.App"};
    // Here the Library folder is also the app's data folder, so it is listed once and three paths
    // result.
    EXPECT_EQ(privateFoldersOf(own, "org.example.App"),
              (std::vector<std::string>{"/home/u/.local/share/org.example.App", "/home/u/.cache/org.example.App",
                                        "/home/u/.config/org.example.App"}));
    // A Library folder elsewhere does not replace the data folder: both are listed, which makes
    // four.
    platform::AppFolders given{.bundle = "/b", .library = "/tmp/lib"};
    EXPECT_EQ(privateFoldersOf(given, "org.example.App"),
              (std::vector<std::string>{"/tmp/lib", "/home/u/.local/share/org.example.App",
                                        "/home/u/.cache/org.example.App", "/home/u/.config/org.example.App"}));
}

} // namespace
