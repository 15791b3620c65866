/*
 * Calls the file service's actions by name with JSON arguments, then looks at the disk through
 * std::filesystem and TempDir, so a wrong answer and a wrong effect are caught separately. An
 * action takes a base folder's key and a path relative to it, and copy and move take a second such
 * pair for the target. Failures come back as text, mostly in the form "data:gone.txt: not found",
 * and the tests match the reason within it to tell one refusal from another. Two tests need no
 * service: they check path normalising and the choice of base folders as plain functions.
 */
#include "unit/services/ServiceHarness.hpp"

#include "platform/foundation/BeneathOpen.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/files/PathResolution.hpp"

#include <sys/mount.h>

#include <filesystem>
#include <set>
#include <tuple>

using platform::services::FilesService;
using platform::services::normalizeRelativePath;
namespace fs = std::filesystem;
namespace json = boost::json;

TEST(PathResolutionTest, RelativePathsNormaliseAndEscapesAreRefused) {
    // Any ".." component is refused, even in "a/..", which would only lead back to the base; "..."
    // and "..a" merely contain dots and are ordinary names. The zero byte case needs its explicit
    // length 3, or the string would end after "a" and pass as a valid name. The 256 bytes are one
    // more than the 255 a Linux file name may usually have.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a/b.txt", "a/b.txt"},     {"./a//b/", "a/b"},      {"a/./b", "a/b"},
        {"/etc/passwd", std::nullopt}, {"..", std::nullopt}, {"a/../../b", std::nullopt},
        {"a/..", std::nullopt},     {"", std::nullopt},      {".", std::nullopt},
        {std::string("a\0b", 3), std::nullopt}, {std::string(256, 'x'), std::nullopt},
        {"...", "..."},             {"..a/b..", "..a/b.."},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(normalizeRelativePath(given), expected) << given;
    // With the second argument true an empty path is accepted and stands for the base folder
    // itself, where the table above has it refused.
    EXPECT_EQ(normalizeRelativePath("", true), "");
}

class FilesTest : public ServiceTest {
protected:
    // GoogleTest builds a new fixture object for each test, so this initialiser gives each one a
    // service of its own.
    std::shared_ptr<FilesService> files = make<FilesService>();
};

TEST_F(FilesTest, TextBytesFoldersCopyMoveAndRemoveInsideTheBases) {
    auto& f = *files;
    EXPECT_TRUE(call(f, "writeText", {"data", "notes/today.txt", "héllo"}).ok == false);  // no folder yet
    // The folder "notes" does not exist either: without a third argument mkdir makes the missing
    // parents too.
    ASSERT_TRUE(call(f, "mkdir", {"data", "notes/old"}).ok);
    ASSERT_TRUE(call(f, "writeText", {"data", "notes/today.txt", "héllo"}).ok);
    ASSERT_TRUE(call(f, "appendText", {"data", "notes/today.txt", " world"}).ok);
    EXPECT_EQ(call(f, "readText", {"data", "notes/today.txt"}).text(), "héllo world");
    // Read straight from the disk, so that a fault shared by writeText and readText could not hide
    // itself.
    EXPECT_EQ(TempDir::read(base("data") + "/notes/today.txt"), "héllo world");

    ASSERT_TRUE(call(f, "writeBytes", {"cache", "blob.bin", "AP8Q"}).ok);  // 00 ff 10
    // The length 3 is needed because the first byte is zero: built from the bare literal, the
    // expected string would be empty.
    EXPECT_EQ(TempDir::read(base("cache") + "/blob.bin"), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(call(f, "readBytes", {"cache", "blob.bin"}).text(), "AP8Q");
    // The byte ff occurs nowhere in valid UTF-8, so the file cannot be answered as text, and the
    // refusal points the caller to readBytes.
    auto notText = call(f, "readText", {"cache", "blob.bin"});
    EXPECT_FALSE(notText.ok);
    EXPECT_NE(notText.text().find("readBytes"), std::string::npos);
    EXPECT_FALSE(call(f, "writeBytes", {"cache", "x", "not base64!"}).ok);

    auto listing = call(f, "list", {"data", "notes"});
    ASSERT_TRUE(listing.ok);
    // A map, so the check does not depend on the order in which the folder is listed.
    std::map<std::string, std::string> types;
    for (const auto& item : listing.value.as_array())
        types[std::string(item.at("name").as_string())] = std::string(item.at("type").as_string());
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"old", "folder"}, {"today.txt", "file"}}));
    // Sizes count bytes, not characters: "héllo world" has 11 characters, but the é takes two
    // bytes in UTF-8, which makes 12.
    EXPECT_EQ(call(f, "stat", {"data", "notes/today.txt"}).value.at("size").as_int64(), 12);
    // A missing item is an ordinary answer here, the value false, where readText would fail.
    EXPECT_EQ(call(f, "exists", {"data", "notes/none"}).value, json::value(false));

    // Copies the whole tree into another base, the empty folder "old" included.
    ASSERT_TRUE(call(f, "copy", {"data", "notes", "documents", "copied"}).ok);
    EXPECT_EQ(TempDir::read(base("documents") + "/copied/today.txt"), "héllo world");
    EXPECT_TRUE(fs::is_directory(base("documents") + "/copied/old"));
    EXPECT_NE(call(f, "copy", {"data", "notes", "documents", "copied"}).text().find("already exists"), std::string::npos);
    // The target lies inside the source, so a recursive copy would keep meeting its own output; it
    // has to be refused up front.
    EXPECT_NE(call(f, "copy", {"data", "notes", "data", "notes/inner"}).text().find("not allowed"), std::string::npos);
    ASSERT_TRUE(call(f, "move", {"documents", "copied/today.txt", "temporary", "moved.txt"}).ok);
    EXPECT_FALSE(fs::exists(base("documents") + "/copied/today.txt"));
    EXPECT_EQ(TempDir::read(base("temporary") + "/moved.txt"), "héllo world");

    // "notes" still holds "old" and "today.txt". Without the third argument remove takes no folder
    // that has contents; with true, below, it takes the whole tree.
    EXPECT_NE(call(f, "remove", {"data", "notes"}).text().find("not empty"), std::string::npos);
    ASSERT_TRUE(call(f, "remove", {"data", "notes", true}).ok);
    EXPECT_FALSE(fs::exists(base("data") + "/notes"));
    EXPECT_NE(call(f, "readText", {"data", "notes/today.txt"}).text(), "");
    EXPECT_NE(call(f, "readText", {"data", "gone.txt"}).text().find("data:gone.txt: not found"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(base("data")));  // no work files left anywhere
}

// The answers must say "not allowed" rather than "not found": a plain failure could also come from
// a path that was followed and happened to lead nowhere.
TEST_F(FilesTest, PathsThatLeaveTheirBaseAreRefusedByEveryAction) {
    TempDir::write(home / "secret.txt", "secret");
    // Covers an absolute path, a climb from the start, a climb hidden behind a first folder, and
    // the empty path. The last one matters most for remove with true, where it would mean the base
    // folder itself.
    const std::vector<std::string> paths = {"/etc/passwd", "../../secret.txt", "a/../../secret.txt", ""};
    for (const auto& path : paths) {
        // The second member holds what follows the base and path in the call. For copy and move
        // that is an acceptable target in "data", so only the source path can be the cause of the
        // refusal.
        for (const auto& [action, extra] : std::vector<std::pair<std::string, json::array>>{
                 {"readText", {}}, {"writeText", {"x"}}, {"appendText", {"x"}}, {"stat", {}}, {"mkdir", {}},
                 {"remove", {true}}, {"copy", {"data", "c"}}, {"move", {"data", "m"}}}) {
            json::array arguments{"data", json::value(path)};
            for (const auto& value : extra) arguments.push_back(value);
            auto answer = call(*files, action, arguments);
            EXPECT_FALSE(answer.ok) << action << " " << path;
            EXPECT_NE(answer.text().find("not allowed"), std::string::npos) << action << " " << answer.text();
        }
    }
    EXPECT_NE(call(*files, "readText", {"home", "a"}).text().find("The base folder must be one of"), std::string::npos);
    // The app's own work names are not the page's to make, anywhere in a path.
    for (const char* path : {".lv-write-1-2-x", "a/.lv-download-y/z", ".lv-"}) {
        // The reserved prefix is tried as the start of a file name, as a folder further down the
        // path, and on its own with nothing after it.
        auto answer = call(*files, "writeText", {"data", path, "x"});
        EXPECT_EQ(answer.text(), std::string("data:") + path + ": not allowed: names starting with \".lv-\" are the app's own.");
    }
    // Checked after all the calls, as writeText, appendText, remove and move were among those
    // aimed at this file.
    EXPECT_EQ(TempDir::read(home / "secret.txt"), "secret");
}

// Links that lead out are refused whether the kernel resolves beneath the
// base (openat2) or the path is walked name by name without following links.
TEST_F(FilesTest, SymbolicLinksLeadingOutAreRefusedBothWays) {
    TempDir::write(home / "outside/secret.txt", "secret");
    ASSERT_TRUE(call(*files, "mkdir", {"data", "in"}).ok);
    TempDir::write(base("data") + "/in/real.txt", "inside");
    // Three ways out of the base: an absolute link to a folder, an absolute link straight to a
    // file, and a relative link that climbs with "..".
    fs::create_directory_symlink(home / "outside", base("data") + "/out");
    fs::create_symlink(home / "outside/secret.txt", base("data") + "/secret-link");
    fs::create_symlink("../../../../outside", base("data") + "/relative-out");
    for (bool beneath : {true, false}) {
        // This flag is shared by the whole process and selects how paths are opened, so it is set
        // back to true after the loop; otherwise later tests would run with the last value, false.
        platform::beneathOpenUsable().store(beneath);
        for (const std::string path : {"out/secret.txt", "secret-link", "relative-out/secret.txt"}) {
            auto read = call(*files, "readText", {"data", json::value(path)});
            EXPECT_FALSE(read.ok) << path;
            EXPECT_NE(read.text().find("not allowed"), std::string::npos) << read.text();
        }
        // The target's parent is the link, so a file made here would land in "outside". The checks
        // at the end of the test look for "new.txt" and "made" there.
        EXPECT_FALSE(call(*files, "writeText", {"data", "out/new.txt", "x"}).ok);
        EXPECT_FALSE(call(*files, "list", {"data", "out"}).ok);
        EXPECT_FALSE(call(*files, "mkdir", {"data", "out/made"}).ok);
        // The counterpart to the refusals: an ordinary file in the base still opens in both modes.
        EXPECT_EQ(call(*files, "readText", {"data", "in/real.txt"}).text(), "inside");
    }
    platform::beneathOpenUsable().store(true);
    // Removing a link removes the link, never what it points at.
    ASSERT_TRUE(call(*files, "remove", {"data", "out", true}).ok);
    EXPECT_EQ(TempDir::read(home / "outside/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(home / "outside/new.txt"));
    EXPECT_FALSE(fs::exists(home / "outside/made"));
}

// A small file system that fills up: the write fails with its cause and the
// old file stays whole; an append is cut back to where it started.
TEST_F(FilesTest, AWriteOntoAFullFileSystemLeavesTheOldFile) {
    // The folder must exist before something can be mounted on it.
    fs::create_directories(base("data"));
    if (::mount("tmpfs", base("data").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_TRUE(call(*files, "writeText", {"data", "keep.txt", "old contents"}).ok);
    // 200 KiB cannot fit into a file system of 64 KiB, so both calls run out of space partway.
    const std::string big(200 * 1024, 'x');
    auto write = call(*files, "writeText", {"data", "keep.txt", json::value(big)});
    auto append = call(*files, "appendText", {"data", "keep.txt", json::value(big)});
    // Contents and names are collected while the tmpfs is still mounted, because unmounting takes
    // its files out of view.
    const auto contents = TempDir::read(base("data") + "/keep.txt");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(base("data"))) names.push_back(entry.path().filename());
    ::umount2(base("data").c_str(), MNT_DETACH);
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.text().find("data:keep.txt: no space left"), std::string::npos) << write.text();
    EXPECT_FALSE(append.ok);
    EXPECT_NE(append.text().find("no space left"), std::string::npos) << append.text();
    // One comparison covers both calls: the failed write must not have replaced the file, and the
    // failed append must not have left any of its x bytes behind the old text.
    EXPECT_EQ(contents, "old contents");
    // The directory iterator also returns names that begin with a dot, so a work file left by the
    // failed write would show up here.
    EXPECT_EQ(names, std::vector<std::string>{"keep.txt"});
}

TEST_F(FilesTest, OneCallMovesAtMostTheDocumentedSize) {
    // One byte over the limit, the smallest size that must be refused.
    const std::string tooBig(platform::services::kMaxFileBytesPerCall + 1, 'x');
    auto answer = call(*files, "writeText", {"data", "big.txt", json::value(tooBig)});
    EXPECT_NE(answer.text().find("too large: at most 32 MiB per call"), std::string::npos) << answer.text();
    fs::create_directories(base("data"));
    // The comma expression first creates the empty file, which resize_file needs to exist, and
    // then yields its path. Growing the file this way gives it the size without the test writing
    // 32 MiB of data.
    fs::resize_file((TempDir::write(base("data") + "/big.bin", ""), base("data") + "/big.bin"), tooBig.size());
    EXPECT_NE(call(*files, "readBytes", {"data", "big.bin"}).text().find("too large"), std::string::npos);
}

// A link that stays inside its base is followed the same way by every
// action, whether its text is relative or names the base's real path.
TEST_F(FilesTest, EveryActionGoesThroughALinkThatStaysInside) {
    fs::create_directories(base("data") + "/real");
    // canonical() fails on a path that does not exist, hence the folder made just before. It also
    // resolves links above the base, so the link text names the base's real path.
    const std::string absolute = fs::canonical(base("data")).string() + "/real";
    // The same steps run for a relative link, an absolute one and an absolute one with a trailing
    // slash.
    for (const std::string& text : {std::string("real"), absolute, absolute + "/"}) {
        fs::remove_all(base("data") + "/real");
        fs::create_directories(base("data") + "/real");
        // Removes the link and not the folder it points at; in the first round nothing is there,
        // and fs::remove simply returns false.
        fs::remove(base("data") + "/in");
        fs::create_directory_symlink(text, base("data") + "/in");
        // The order matters, as later steps use what earlier ones made: "a.txt" is written as "a",
        // appended to "ab", copied to "copy.txt" and from there moved into "deep". The folder
        // "flat" is made only to be removed at the end.
        const std::vector<std::pair<std::string, json::array>> steps = {
            {"mkdir", {"data", "in/made"}},
            {"mkdir", {"data", "in/deep/er", true}},
            {"mkdir", {"data", "in/flat", false}},
            {"writeText", {"data", "in/made/a.txt", "a"}},
            {"appendText", {"data", "in/made/a.txt", "b"}},
            {"readText", {"data", "in/made/a.txt"}},
            {"list", {"data", "in/made"}},
            {"stat", {"data", "in/made/a.txt"}},
            {"exists", {"data", "in/made/a.txt"}},
            {"copy", {"data", "in/made/a.txt", "data", "in/copy.txt"}},
            {"move", {"data", "in/copy.txt", "data", "in/deep/moved.txt"}},
            {"remove", {"data", "in/flat"}},
        };
        for (const auto& [action, arguments] : steps) {
            auto answer = call(*files, action, arguments);
            EXPECT_TRUE(answer.ok) << text << ": " << action << " " << arguments << ": " << answer.text();
        }
        // Looked up through "real" and not through the link, which proves that the steps worked on
        // the folder behind it.
        EXPECT_EQ(TempDir::read(base("data") + "/real/made/a.txt"), "ab") << text;
        EXPECT_EQ(TempDir::read(base("data") + "/real/deep/moved.txt"), "ab") << text;
        EXPECT_TRUE(fs::is_directory(base("data") + "/real/deep/er")) << text;
        EXPECT_FALSE(fs::exists(base("data") + "/real/flat")) << text;
        // The link itself must survive; an action that replaced it with a real folder would pass
        // the steps but fail here.
        EXPECT_TRUE(fs::is_symlink(base("data") + "/in"));
    }
    // An absolute link into another base, or to the base's parent, still leads out.
    fs::create_directories(base("documents"));
    for (const std::string& text : {fs::canonical(base("documents")).string(), fs::canonical(base("data")).string() + "/.."}) {
        fs::remove(base("data") + "/in");
        fs::create_directory_symlink(text, base("data") + "/in");
        auto answer = call(*files, "writeText", {"data", "in/x.txt", "x"});
        EXPECT_NE(answer.text().find("not allowed: it leads outside its base folder"), std::string::npos) << text;
    }
    // A write that followed the first of the two links would have left "x.txt" here.
    EXPECT_TRUE(fs::is_empty(base("documents")));
}

// move and copy never replace what is at the target, file or folder.
TEST_F(FilesTest, MoveAndCopyOntoAnExistingItemLeaveBothAsTheyWere) {
    fs::create_directories(base("data") + "/folder");
    fs::create_directories(base("data") + "/other");
    TempDir::write(base("data") + "/a.txt", "source");
    TempDir::write(base("data") + "/b.txt", "target");
    TempDir::write(base("data") + "/other/kept.txt", "kept");
    for (const char* action : {"move", "copy"}) {
        // File onto file, folder onto folder, file onto folder and folder onto file. The first is
        // the dangerous one for move, since a plain POSIX rename silently replaces an existing
        // file.
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"a.txt", "b.txt"}, {"folder", "other"}, {"a.txt", "other"}, {"folder", "b.txt"}}) {
            auto answer = call(*files, action, {"data", json::value(from), "data", json::value(to)});
            EXPECT_FALSE(answer.ok) << action << " " << from << " " << to;
            // The message names the target, not the source. As no call may change anything, move
            // and copy can run over the same items without a reset in between.
            EXPECT_EQ(answer.text(), "data:" + to + ": already exists.") << action;
        }
    }
    EXPECT_EQ(TempDir::read(base("data") + "/a.txt"), "source");
    EXPECT_EQ(TempDir::read(base("data") + "/b.txt"), "target");
    EXPECT_EQ(TempDir::read(base("data") + "/other/kept.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(base("data") + "/folder"));
}

// Work files (a write, a copy or an extraction in progress, a download's
// partial file) are never listed, whatever their owner.
TEST_F(FilesTest, WorkFilesAreNeverListed) {
    fs::create_directories(base("data") + "/f/.lv-unzip-1-2-x");
    for (const char* name : {".lv-write-1-2-a.txt", ".lv-download-b.bin", ".lv-append-c.txt", "seen.txt", ".hidden"})
        TempDir::write(base("data") + "/f/" + name, "x");
    auto listing = call(*files, "list", {"data", "f"});
    ASSERT_TRUE(listing.ok) << listing.text();
    std::set<std::string> names;
    for (const auto& item : listing.value.as_array()) names.insert(std::string(item.at("name").as_string()));
    // ".hidden" must be listed: only the prefix ".lv-" keeps a name out, not the leading dot
    // alone.
    EXPECT_EQ(names, (std::set<std::string>{"seen.txt", ".hidden"}));
}

TEST(FileBasesTest, AChosenLibraryFolderHoldsEveryBaseAndTheDefaultsStayPerUser) {
    // Fixed XDG folders make the default paths predictable, whatever the environment of the user
    // running the tests.
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    setenv("XDG_CACHE_HOME", "/xdg/cache", 1);
    using platform::services::baseFolderPath;
    // Each row holds the base's key, its path by default and its path in a chosen library folder.
    // By default the application id separates the apps; under "/lib" it drops out of the path, and
    // the two cache bases move to "Caches".
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"data", "/xdg/data/org.example.Notes/files", "/lib/files"},
        {"documents", "/xdg/data/org.example.Notes/documents", "/lib/documents"},
        {"cache", "/xdg/cache/org.example.Notes/files", "/lib/Caches/files"},
        {"temporary", "/xdg/cache/org.example.Notes/tmp", "/lib/Caches/tmp"},
    };
    for (const auto& [key, byDefault, inLibrary] : cases) {
        EXPECT_EQ(baseFolderPath(key, "org.example.Notes"), byDefault) << key;
        EXPECT_EQ(baseFolderPath(key, "org.example.Notes", "/lib"), inLibrary) << key;
    }
    // An unknown key gives an empty path, not a folder of that name.
    EXPECT_EQ(baseFolderPath("elsewhere", "org.example.Notes", "/lib"), "");
    // The environment belongs to the whole process, so the made-up folders must not stay set for
    // the tests that follow.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
}
