/*
 * Checks that a folder's lock has one holder at a time and that bus names are stable, distinct and
 * valid. InstanceLock::take answers in two parts: the returned lock, and a flag that says whether
 * a refusal was due to another holder. The tests read both, since an empty result alone doesn't
 * tell a running instance from a folder that can't be used.
 */
#include <gtest/gtest.h>

#include "platform/shell/InstanceLock.hpp"
#include "unit/foundation/TempDir.hpp"

#include <filesystem>
#include <gio/gio.h>

using platform::shell::InstanceLock;

namespace {

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(InstanceLock, OneHolderPerFolderUntilItLetsGo) {
    TempDir root;
    const std::string folder = root / "library/deeper";  // made when missing
    // Starts as the wrong answer, so the check below proves that take() writes the flag on success
    // too.
    bool held = true;
    auto first = InstanceLock::take(folder, held);
    ASSERT_TRUE(first);
    EXPECT_FALSE(held);
    const auto before = listing(folder);

    auto second = InstanceLock::take(folder, held);
    EXPECT_FALSE(second);
    EXPECT_TRUE(held);
    EXPECT_EQ(listing(folder), before);  // a refused launch changes nothing

    TempDir other;  // another folder is another instance
    EXPECT_TRUE(InstanceLock::take(other.path(), held));

    first.reset();
    EXPECT_TRUE(InstanceLock::take(folder, held));
}

TEST(InstanceLock, AnUnusableFolderIsNotTakenForAnotherInstance) {
    TempDir root;
    TempDir::write(root / "file", "x");
    bool held = true;
    // A plain file stands where the folder should be, so taking fails with the flag cleared.
    EXPECT_FALSE(InstanceLock::take(root / "file", held));
    EXPECT_FALSE(held);
}

TEST(InstanceLock, BusNamesFollowTheAppAndTheFolder) {
    using platform::shell::instanceBusName;
    EXPECT_EQ(instanceBusName("org.example.Notes", "/home/u/.local/share/org.example.Notes", true), "org.example.Notes");
    const auto a = instanceBusName("org.example.Notes", "/tmp/a", false);
    EXPECT_EQ(a, instanceBusName("org.example.Notes", "/tmp/a", false));  // stable
    EXPECT_NE(a, instanceBusName("org.example.Notes", "/tmp/b", false));
    EXPECT_NE(a, instanceBusName("org.example.Todo", "/tmp/a", false));
    // The long id has 120 + 1 + 130 = 251 characters. GLib allows 255, which leaves four for
    // whatever the folder adds.
    for (const auto& name : {a, instanceBusName(std::string(120, 'a') + "." + std::string(130, 'b'), "/x", false)}) {
        EXPECT_TRUE(g_application_id_is_valid(name.c_str())) << name;
    }
}

} // namespace
