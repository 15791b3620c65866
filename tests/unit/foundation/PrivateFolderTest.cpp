// Folders made under a wide umask, or by an older build, lose what they let
// other users read; links out of them and folders already private are left
// as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/PrivateFolder.hpp"
#include "unit/foundation/TempDir.hpp"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class PrivateFolderTest : public testing::Test {
protected:
    // A Library folder as a 022 umask leaves it, with a file outside it that
    // a link inside points at.
    void SetUp() override {
        TempDir::write(tmp / "lib/WebKit/cookies.sqlite", "cookies");
        TempDir::write(tmp / "lib/Caches/WebKit/entry", "cached");
        TempDir::write(tmp / "lib/NoCloud/www/run.sh", "#!/bin/sh");
        TempDir::write(tmp / "outside.txt", "not ours to change");
        fs::create_symlink(tmp / "outside.txt", tmp / "lib/link");
        for (const char* folder : {"lib", "lib/WebKit", "lib/Caches", "lib/Caches/WebKit", "lib/NoCloud", "lib/NoCloud/www"})
            ::chmod((tmp / folder).c_str(), 0755);
        for (const char* file : {"lib/WebKit/cookies.sqlite", "lib/Caches/WebKit/entry", "outside.txt"})
            ::chmod((tmp / file).c_str(), 0644);
        ::chmod((tmp / "lib/NoCloud/www/run.sh").c_str(), 0775);
    }
    TempDir tmp;
};

TEST_F(PrivateFolderTest, AWideFolderAndEverythingInItBecomeTheOwnersAlone) {
    std::optional<platform::Error> error;
    EXPECT_EQ(platform::tightenPrivateFolder(tmp / "lib", error), 9u);
    EXPECT_FALSE(error) << error->localizedDescription();
    struct Case {
        const char* path;
        mode_t mode;
    };
    for (auto c : std::initializer_list<Case>{
             {"lib", 0700},
             {"lib/WebKit", 0700},
             {"lib/Caches/WebKit", 0700},
             {"lib/NoCloud/www", 0700},
             {"lib/WebKit/cookies.sqlite", 0600},
             {"lib/Caches/WebKit/entry", 0600},
             {"lib/NoCloud/www/run.sh", 0700},
             {"outside.txt", 0644},  // reached only through a link
         }) {
        EXPECT_EQ(modeOf(tmp / c.path), c.mode) << c.path;
    }
    // A second launch finds nothing to do.
    EXPECT_EQ(platform::tightenPrivateFolder(tmp / "lib", error), 0u);
}

TEST_F(PrivateFolderTest, APrivateOrMissingFolderIsLeftAsItIs) {
    ::chmod((tmp / "lib").c_str(), 0700);
    std::optional<platform::Error> error;
    EXPECT_EQ(platform::tightenPrivateFolder(tmp / "lib", error), 0u);
    EXPECT_EQ(modeOf(tmp / "lib/WebKit"), 0755u) << "out of others' reach behind the folder, and not walked";
    EXPECT_EQ(platform::tightenPrivateFolder(tmp / "missing", error), 0u);
    EXPECT_FALSE(error);
    // A link in the folder's place is not followed.
    fs::create_symlink(tmp / "lib/WebKit", tmp / "linked");
    EXPECT_EQ(platform::tightenPrivateFolder(tmp / "linked", error), 0u);
    EXPECT_TRUE(error);
    EXPECT_EQ(modeOf(tmp / "lib/WebKit"), 0755u);
}

} // namespace
