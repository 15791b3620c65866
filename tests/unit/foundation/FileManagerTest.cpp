/*
 * Checks file operations on real files in a temporary folder: existence, reading, creating,
 * removing, copying, moving, replacing and listing. Each test builds a small tree, calls the
 * manager and then looks at the disk through std::filesystem or TempDir, so the manager is not its
 * own witness. Failures come back as results whose description names the path. Two subclasses
 * override protected steps to force failures that are hard to produce on a real disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/foundation/FileManager.hpp"
#include "unit/foundation/TempDir.hpp"

namespace fs = std::filesystem;
using platform::FileManager;

namespace {

// The test framework builds a new fixture for each test, so no test sees files left by another.
class FileManagerTest : public testing::Test {
protected:
    TempDir tmp;
    FileManager fm;
};

TEST_F(FileManagerTest, ExistenceFollowsSymbolicLinks) {
    TempDir::write(tmp / "file", "x");
    fs::create_directory(tmp / "dir");
    fs::create_symlink(tmp / "dir", tmp / "linkToDir");
    fs::create_symlink(tmp / "missing", tmp / "dangling");

    struct Case {
        std::string name;
        bool exists;
        bool isDirectory;
    };
    for (const auto& c : {Case{"file", true, false}, Case{"dir", true, true}, Case{"linkToDir", true, true},
                          Case{"dangling", false, false}, Case{"nothing", false, false}}) {
        // Reset for each case, so a true left by the case before cannot pass for an answer.
        bool isDirectory = false;
        EXPECT_EQ(fm.fileExistsAtPath(tmp / c.name, isDirectory), c.exists) << c.name;
        EXPECT_EQ(isDirectory, c.isDirectory) << c.name;
        EXPECT_EQ(fm.fileExistsAtPath(tmp / c.name), c.exists) << c.name;
    }
}

TEST_F(FileManagerTest, ContentsReadsWholeFilesOnly) {
    std::string big(200000, 'a');
    // The explicit length of 2 keeps the zero byte, where a plain literal would end. The file is
    // 200,002 bytes, so a read that stops at a zero byte or after one small buffer is caught.
    big += std::string("\0b", 2);
    TempDir::write(tmp / "big", big);
    EXPECT_EQ(fm.contentsAtPath(tmp / "big"), big);
    EXPECT_EQ(fm.contentsAtPath(tmp / "missing"), std::nullopt);
    // A folder gives no contents, rather than empty ones.
    EXPECT_EQ(fm.contentsAtPath(tmp.path()), std::nullopt);
}

TEST_F(FileManagerTest, CreateDirectoryWithAndWithoutIntermediates) {
    EXPECT_TRUE(fm.createDirectoryAtPath(tmp / "a/b/c", true));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
    EXPECT_TRUE(fm.createDirectoryAtPath(tmp / "a/b/c", true)) << "an existing folder is fine";

    auto withoutParent = fm.createDirectoryAtPath(tmp / "x/y", false);
    ASSERT_FALSE(withoutParent);
    EXPECT_NE(withoutParent.error().localizedDescription().find(tmp / "x/y"), std::string::npos);
    EXPECT_NE(withoutParent.error().localizedDescription().find("No such file or directory"), std::string::npos);

    TempDir::write(tmp / "file", "x");
    // An existing folder is accepted when intermediates are allowed, but an existing file in its
    // place is not.
    auto onFile = fm.createDirectoryAtPath(tmp / "file", true);
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().localizedDescription(), tmp / "file" + ": File exists (errno 17)");
    // The error names the path that was asked for, not the file that stands in the way.
    auto underFile = fm.createDirectoryAtPath(tmp / "file/sub/deeper", true);
    ASSERT_FALSE(underFile);
    EXPECT_EQ(underFile.error().localizedDescription(), tmp / "file/sub/deeper" + ": Not a directory (errno 20)");
}

TEST_F(FileManagerTest, RemoveTakesEverythingBelowAndReportsMissing) {
    TempDir::write(tmp / "t/a/b/file", "x");
    // The link points back to the folder that holds the tree. A removal that followed it would
    // delete the test's whole folder.
    fs::create_symlink(tmp.path(), tmp / "t/a/loop");
    EXPECT_TRUE(fm.removeItemAtPath(tmp / "t"));
    EXPECT_FALSE(fs::exists(tmp / "t"));
    EXPECT_TRUE(fs::exists(tmp.path())) << "links are removed, not followed";
    EXPECT_FALSE(fm.removeItemAtPath(tmp / "t"));
}

TEST_F(FileManagerTest, CopyIsRecursiveAndKeepsLinksAsLinks) {
    TempDir::write(tmp / "src/index.html", "<p>hi</p>");
    TempDir::write(tmp / "src/js/app.js", "x()");
    fs::create_directory(tmp / "src/empty");
    fs::create_symlink("js/app.js", tmp / "src/alias.js");
    // The folder loses its write permission before the copy. Giving dst/js the same mode before
    // app.js is inside would make creating that file fail for an ordinary user, so the mode has to
    // be set after the folder is filled.
    fs::permissions(tmp / "src/js", fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_TRUE(fm.copyItemAtPath(tmp / "src", tmp / "dst"));
    EXPECT_EQ(TempDir::read(tmp / "dst/index.html"), "<p>hi</p>");
    EXPECT_EQ(TempDir::read(tmp / "dst/js/app.js"), "x()");
    EXPECT_TRUE(fs::is_directory(tmp / "dst/empty"));
    ASSERT_TRUE(fs::is_symlink(tmp / "dst/alias.js"));
    EXPECT_EQ(fs::read_symlink(tmp / "dst/alias.js"), "js/app.js");
    EXPECT_EQ(fs::status(tmp / "dst/js").permissions(), fs::status(tmp / "src/js").permissions());
}

// The owner's bits are kept and those for group and others dropped: 0644 becomes 0600, and 0775
// becomes 0700, so a program stays executable for its owner.
TEST_F(FileManagerTest, ACopyIsTheOwnersAloneWhateverTheSourceGrants) {
    TempDir::write(tmp / "src/index.html", "<p>hi</p>");
    TempDir::write(tmp / "src/tool", "#!/bin/sh");
    fs::permissions(tmp / "src", fs::perms(0755));
    fs::permissions(tmp / "src/index.html", fs::perms(0644));
    fs::permissions(tmp / "src/tool", fs::perms(0775));
    ASSERT_TRUE(fm.copyItemAtPath(tmp / "src", tmp / "dst"));
    EXPECT_EQ(fs::status(tmp / "dst").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(tmp / "dst/index.html").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(tmp / "dst/tool").permissions(), fs::perms(0700));
}

// An existing destination is neither merged nor overwritten, and a missing source leaves nothing
// behind at the destination.
TEST_F(FileManagerTest, CopyFailsWhenDestinationExistsOrSourceMissing) {
    TempDir::write(tmp / "src/f", "new");
    TempDir::write(tmp / "dst/f", "old");
    auto exists = fm.copyItemAtPath(tmp / "src", tmp / "dst");
    ASSERT_FALSE(exists);
    EXPECT_NE(exists.error().localizedDescription().find("File exists"), std::string::npos);
    EXPECT_EQ(TempDir::read(tmp / "dst/f"), "old");

    auto missing = fm.copyItemAtPath(tmp / "nothing", tmp / "out");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().localizedDescription().find(tmp / "nothing"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp / "out"));
}

// Fails the copy of the n-th regular file.
class FailingCopy : public FileManager {
public:
    explicit FailingCopy(int allowed) : allowed_(allowed) {}

protected:
    platform::Result<void> copyRegularFile(const std::string& src, const std::string& dst) override {
        // The count is compared before it is lowered. With 2 allowed, the calls see 2, 1 and 0, so
        // two files are copied and the third fails.
        if (allowed_-- <= 0) return platform::Error::posix(EIO, src);
        return FileManager::copyRegularFile(src, dst);
    }

private:
    int allowed_;
};

TEST_F(FileManagerTest, CopyStopsAtTheFirstFailingFile) {
    for (int i = 0; i < 5; ++i) TempDir::write(tmp / ("src/f" + std::to_string(i)), "x");
    FailingCopy failing(2);
    auto copied = failing.copyItemAtPath(tmp / "src", tmp / "dst");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().localizedDescription().find("Input/output error"), std::string::npos);
    // The two files copied before the failure stay in place, so a caller has to clear away a
    // partial copy itself. Folder order is not fixed, which is why files are counted and not
    // named.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "dst"), fs::directory_iterator()), 2);
}

TEST_F(FileManagerTest, MoveRenamesAndRefusesToOverwrite) {
    TempDir::write(tmp / "a/f", "1");
    TempDir::write(tmp / "b", "2");
    // The refused move must leave the source whole, as the next line moves the same folder.
    EXPECT_FALSE(fm.moveItemAtPath(tmp / "a", tmp / "b"));
    EXPECT_TRUE(fm.moveItemAtPath(tmp / "a", tmp / "c"));
    EXPECT_EQ(TempDir::read(tmp / "c/f"), "1");
    EXPECT_FALSE(fs::exists(tmp / "a"));
}

TEST_F(FileManagerTest, ReplaceSwapsInTheNewItemAndDropsTheOld) {
    TempDir::write(tmp / "new/v", "new");
    TempDir::write(tmp / "old/v", "old");
    TempDir::write(tmp / "new2/v", "new2");
    TempDir::write(tmp / "file", "plain");

    // The first path is the one that gets the new content, and the second is used up: afterwards
    // it no longer exists.
    EXPECT_TRUE(fm.replaceItemAtPath(tmp / "old", tmp / "new"));
    EXPECT_EQ(TempDir::read(tmp / "old/v"), "new");
    EXPECT_FALSE(fs::exists(tmp / "new"));

    // A plain rename cannot put a folder over a file, so this case needs more than that.
    EXPECT_TRUE(fm.replaceItemAtPath(tmp / "file", tmp / "new2")) << "a file gives way to a folder";
    EXPECT_EQ(TempDir::read(tmp / "file/v"), "new2");

    TempDir::write(tmp / "fresh/v", "f");
    // With nothing to replace, the new item simply takes the name.
    EXPECT_TRUE(fm.replaceItemAtPath(tmp / "absent", tmp / "fresh"));
    EXPECT_EQ(TempDir::read(tmp / "absent/v"), "f");

    // A missing replacement is reported before the current item is lost.
    EXPECT_FALSE(fm.replaceItemAtPath(tmp / "absent", tmp / "gone"));
    EXPECT_EQ(TempDir::read(tmp / "absent/v"), "f");
}

// A file system that cannot swap names takes the two-rename way.
class NoExchange : public FileManager {
protected:
    // Overrides the step that swaps two names and always fails it, so replaceItemAtPath has to use
    // its other way.
    platform::Result<void> exchangeItems(const std::string& a, const std::string&) override {
        return platform::Error::posix(EINVAL, a);
    }
};

TEST_F(FileManagerTest, ReplaceFallsBackToTwoRenames) {
    TempDir::write(tmp / "new/v", "new");
    TempDir::write(tmp / "old/v", "old");
    NoExchange manager;
    EXPECT_TRUE(manager.replaceItemAtPath(tmp / "old", tmp / "new"));
    EXPECT_EQ(TempDir::read(tmp / "old/v"), "new");
    // Only "old" is left: the new item has moved, and no temporary name from the two renames
    // remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST_F(FileManagerTest, ListsFolderContents) {
    TempDir::write(tmp / "d/a", "");
    TempDir::write(tmp / "d/b/c", "");
    auto names = fm.contentsOfDirectoryAtPath(tmp / "d");
    ASSERT_TRUE(names);
    // A folder is listed in no fixed order, so the names are sorted before comparing. Only direct
    // children appear: b, but not b/c.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "b"}));
    auto none = fm.contentsOfDirectoryAtPath(tmp / "none");
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().localizedDescription().find(tmp / "none"), std::string::npos);
}

} // namespace
