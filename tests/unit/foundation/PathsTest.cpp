/*
 * Checks how paths are joined and split, and which folders are chosen for an app's library,
 * settings and bundled resources. Joining and splitting run from tables of plain strings. The
 * folder choices depend on environment variables, which belong to the whole process, so those
 * tests share a fixture that saves the variables before the test body and puts them back after it.
 */
#include "support/CaseName.hpp"
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Paths.hpp"

namespace {

struct Append {
    const char* base;
    const char* component;
    const char* expected;
};

class AppendingPathComponent : public testing::TestWithParam<Append> {};

TEST_P(AppendingPathComponent, JoinsWithOneSeparator) {
    EXPECT_EQ(platform::appendingPathComponent(GetParam().base, GetParam().component), GetParam().expected);
}

// Slashes at the seam collapse into one and a trailing one goes, so "/lib//" plus "/www/" is
// "/lib/www", while the slash inside "a/b" stays. An empty base must give the relative "www", not
// "/www", and an empty component adds no trailing slash.
INSTANTIATE_TEST_SUITE_P(Cases, AppendingPathComponent,
                         testing::Values(Append{"/lib", "NoCloud", "/lib/NoCloud"},
                                         Append{"/lib/", "NoCloud", "/lib/NoCloud"},
                                         Append{"/lib//", "/www/", "/lib/www"}, Append{"/", "www", "/www"},
                                         Append{"", "www", "www"}, Append{"rel", "www", "rel/www"},
                                         Append{"/lib", "", "/lib"}, Append{"/lib", "a/b", "/lib/a/b"}),
                         testcase::by([](const Append& c) { return std::string(c.base) + " plus " + c.component; }));

struct Split {
    const char* path;
    const char* parent;
    const char* last;
};

class PathSplitting : public testing::TestWithParam<Split> {};

TEST_P(PathSplitting, ParentAndLastComponent) {
    EXPECT_EQ(platform::deletingLastPathComponent(GetParam().path), GetParam().parent) << GetParam().path;
    EXPECT_EQ(platform::lastPathComponent(GetParam().path), GetParam().last) << GetParam().path;
}

// A trailing slash does not count as an empty last component, so "/lib/NoCloud/www/" splits like
// the same path without it. The root is its own parent and its own last component, a bare "www"
// has an empty parent, and the doubled slash in "a//b" leaves the parent as "a", not "a/".
INSTANTIATE_TEST_SUITE_P(Cases, PathSplitting,
                         testing::Values(Split{"/lib/NoCloud/www", "/lib/NoCloud", "www"},
                                         Split{"/lib/NoCloud/www/", "/lib/NoCloud", "www"},
                                         Split{"/www", "/", "www"}, Split{"/", "/", "/"}, Split{"www", "", "www"},
                                         Split{"a//b", "a", "b"}, Split{"", "", ""}),
                         testcase::by([](const Split& c) { return std::string(c.path); }));

// Restores the environment variables a test changes.
class LibraryDirectory : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the slots are empty here and a
    // variable that is not set stays std::nullopt.
    void SetUp() override {
        save("HOME", home_);
        save("XDG_DATA_HOME", xdg_);
        save("XDG_CONFIG_HOME", config_);
    }
    void TearDown() override {
        restore("HOME", home_);
        restore("XDG_DATA_HOME", xdg_);
        restore("XDG_CONFIG_HOME", config_);
    }

private:
    // The value is copied into the slot because a later setenv may invalidate the pointer that
    // getenv returned.
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    // An empty slot means the variable was unset and must be removed again; a slot holding ""
    // means it was set to nothing, and that is put back as such.
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) setenv(name, slot->c_str(), 1);
        else unsetenv(name);
    }
    std::optional<std::string> home_;
    std::optional<std::string> xdg_;
    std::optional<std::string> config_;
};

TEST_F(LibraryDirectory, XdgThenHome) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(platform::defaultLibraryDirectory(), "/data/loopview");

    // A relative XDG_DATA_HOME is treated as if it were unset, so the answer falls back to
    // .local/share under HOME, the same as after the unsetenv below.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::defaultLibraryDirectory(), "/home/tester/.local/share/loopview");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::defaultLibraryDirectory(), "/home/tester/.local/share/loopview");
}

// The id takes the place of the default folder name, under XDG_DATA_HOME and under the HOME
// fallback alike.
TEST_F(LibraryDirectory, AnAppsOwnFolderIsNamedAfterItsId) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(platform::defaultLibraryDirectory("org.example.Notes"), "/data/org.example.Notes");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::defaultLibraryDirectory("org.example.Notes"), "/home/tester/.local/share/org.example.Notes");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::defaultLibraryDirectory("org.example.Todo"), "/home/tester/.local/share/org.example.Todo");
}

TEST_F(LibraryDirectory, TheSettingsFolderIsTheAppsOwnUnlessTheRunChoseItsLibrary) {
    setenv("HOME", "/home/tester", 1);
    setenv("XDG_CONFIG_HOME", "/config", 1);
    EXPECT_EQ(platform::appConfigDirectory("org.example.Notes"), "/config/org.example.Notes");
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(platform::appConfigDirectory("org.example.Notes"), "/home/tester/.config/org.example.Notes");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::appConfigDirectory("org.example.Notes"), "/home/tester/.config/org.example.Notes");
    // --library keeps a run's settings apart, in its Library folder.
    setenv("XDG_CONFIG_HOME", "/config", 1);
    // The given library folder wins even over an absolute XDG_CONFIG_HOME. The id plays no part in
    // the result, and the trailing slash of "/tmp/run/" is not doubled.
    EXPECT_EQ(platform::appConfigDirectory("org.example.Notes", "/tmp/run/"), "/tmp/run/Preferences");
}

// The full path depends on where the test executable was built, so only its last component and its
// being absolute are checked.
TEST_F(LibraryDirectory, BundleDefaultsToResourcesNextToTheExecutable) {
    auto bundle = platform::defaultBundleResourceDirectory();
    EXPECT_EQ(platform::lastPathComponent(bundle), "resources");
    EXPECT_EQ(bundle.front(), '/');
}

} // namespace
