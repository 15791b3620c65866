/*
 * Runs the app's start-up staging, which copies the packaged www folder into the library when
 * needed, against temporary folders. Each test lays out a packaged and perhaps a staged tree,
 * calls setupAndServeWebContent, and then checks three things: the system log lines, the folder
 * handed to the server and the files left behind. File managers swapped into the delegate make
 * copying fail or pause at a chosen point. The log capture and the delegate's list of starts keep
 * growing, so a test that calls run() again clears both first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "app/AppDelegate.hpp"
#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/FolderLock.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "unit/foundation/ScratchFileSystem.hpp"
#include "unit/foundation/TempDir.hpp"

namespace fs = std::filesystem;
using namespace app;

namespace {

// Records the hand-off to the server instead of starting one.
class RecordingDelegate : public AppDelegate {
public:
    // Keeping every path, not just the last, lets run() notice a missing or a second start.
    void startLocalWebServerWithContentPath(const std::string& path) override { started.push_back(path); }
    std::vector<std::string> started;
};

// Fails the copy of a regular file once `allowed` files have been copied.
class FailingFileManager : public platform::FileManager {
public:
    // With `allowed` at 2, the first two copies pass and the third fails. The count keeps falling
    // below zero, so later copies fail as well.
    explicit FailingFileManager(int allowed) : allowed_(allowed) {}
    std::string failedOn;

protected:
    platform::Result<void> copyRegularFile(const std::string& src, const std::string& dst) override {
        if (allowed_-- <= 0) {
            // Tests build the expected log line from this name, so they need not assume in which
            // order the files are copied.
            failedOn = src;
            return platform::Error::posix(EIO, src);
        }
        return FileManager::copyRegularFile(src, dst);
    }

private:
    int allowed_;
};

// Copies fine but cannot put the copy in place.
class FailingSwap : public platform::FileManager {
public:
    // The copy itself has succeeded by now, so this reaches the clean-up of a complete copy that
    // was not swapped in. The error names the target, which is the path the log line is expected
    // to show.
    platform::Result<void> replaceItemAtPath(const std::string& target, const std::string&) override {
        return platform::Error::posix(EBUSY, target);
    }
};

class ContentStaging : public testing::Test {
protected:
    // The order matters: the bundle comes first and the library second.
    void SetUp() override { delegate.folders = {tmp / "bundle", tmp / "library"}; }

    // The packaged tree: version file, a page and a nested script.
    void package(const std::string& versionFile) {
        TempDir::write(packaged + "/version.json", versionFile);
        TempDir::write(packaged + "/index.html", "new page");
        TempDir::write(packaged + "/js/app.js", "new script");
        TempDir::write(packaged + "/css/site.css", "new style");
    }
    // The staged tree differs from the packaged one in its page text and in old-only.txt, so the
    // two checks below can tell which of them is in place.
    void stage(const std::string& versionFile) {
        TempDir::write(content + "/version.json", versionFile);
        TempDir::write(content + "/index.html", "old page");
        TempDir::write(content + "/old-only.txt", "old");
    }

    std::vector<std::string> run() { return run(content); }
    // `served` is the folder the server should get: the staged one normally, the packaged one when
    // staging left nothing to serve.
    std::vector<std::string> run(const std::string& served) {
        delegate.setupAndServeWebContent();
        // Comparing the whole list demands exactly one start since it was last cleared.
        EXPECT_EQ(delegate.started, std::vector<std::string>{served}) << "the server starts on every path";
        return capture.systemLines();
    }

    bool holdsPackagedTree() const {
        // The absence of old-only.txt shows that the folder was replaced and not merged into.
        // version.json is left out, since its text varies by case and the tests compare it
        // themselves.
        return TempDir::read(content + "/index.html") == "new page" &&
               TempDir::read(content + "/js/app.js") == "new script" &&
               TempDir::read(content + "/css/site.css") == "new style" && !fs::exists(content + "/old-only.txt");
    }
    bool holdsStagedTree() const {
        return TempDir::read(content + "/index.html") == "old page" && fs::exists(content + "/old-only.txt");
    }
    // Names in the parent folder: only "www" once staging is over.
    std::vector<std::string> parentEntries() const {
        // The iterator also returns names that begin with a dot, so a forgotten staging folder
        // shows up here. Its order is unspecified, hence the sort. It throws if the parent folder
        // does not exist.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(parent)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir tmp;
    const std::string packaged = tmp / "bundle/www";
    const std::string parent = tmp / "library/NoCloud";
    const std::string content = tmp / "library/NoCloud/www";
    const std::string copiedLine = "Successfully copied 'www' folder to " + content;
    const std::string upToDateLine = "'www' folder in target is up-to-date.";
    const std::string fallbackLine =
        "No content directory at " + content + ": serving the packaged 'www' folder (read-only).";
    // Collects the lines of every delegate in the test, not only of the one below, so a test with
    // two launches finds both here.
    platform::log::Capture capture;
    RecordingDelegate delegate;
};

TEST_F(ContentStaging, FirstLaunchMakesTheParentAndCopies) {
    package(R"({"version":"1.0.0"})");
    // Makes sure that the parent folders really have to be created by the launch itself.
    ASSERT_FALSE(fs::exists(tmp / "library"));

    EXPECT_EQ(run(), std::vector<std::string>{copiedLine});
    EXPECT_TRUE(holdsPackagedTree());
    EXPECT_EQ(TempDir::read(content + "/version.json"), R"({"version":"1.0.0"})");
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});
}

TEST_F(ContentStaging, RegularFileInPlaceOfTheContentDirectoryIsReplaced) {
    package(R"({"version":"1.0.0"})");
    // The path of the content directory itself becomes a file, so there is no staged version to
    // read and the file has to make way.
    TempDir::write(content, "not a folder");

    EXPECT_EQ(run(), std::vector<std::string>{copiedLine});
    EXPECT_TRUE(holdsPackagedTree());
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});
}

struct VersionCase {
    const char* name;
    const char* packagedFile;
    const char* stagedFile;
    // True when the packaged version is strictly greater; equal versions do not copy.
    bool copies;
};
// Each case's name stands for it in test lists and failure messages.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionDecision : public ContentStaging, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionDecision, CopiesOnlyWhenThePackagedVersionIsGreater) {
    package(GetParam().packagedFile);
    stage(GetParam().stagedFile);

    EXPECT_EQ(run(), std::vector<std::string>{GetParam().copies ? copiedLine : upToDateLine});
    if (GetParam().copies) {
        EXPECT_TRUE(holdsPackagedTree());
        // The version file has to arrive with the copy, or the next launch would compare against
        // the old version again.
        EXPECT_EQ(TempDir::read(content + "/version.json"), GetParam().packagedFile);
    } else {
        EXPECT_TRUE(holdsStagedTree());
        EXPECT_EQ(TempDir::read(content + "/version.json"), GetParam().stagedFile);
    }
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});
}

// Versions compare part by part as numbers: 1.10 beats 1.9 although it sorts lower as text, and
// 1.0.1 beats 1.0 because it has a further part. A leading UTF-8 byte order mark must not spoil
// the reading. Valid JSON of the wrong shape counts as having no version, so the "9.9" inside a
// staged array does not hold back 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionDecision,
    testing::Values(
        VersionCase{"Equal", R"({"version":"1.4.2"})", R"({"version":"1.4.2"})", false},
        VersionCase{"TenAgainstNine", R"({"version":"1.10"})", R"({"version":"1.9"})", true},
        VersionCase{"NineAgainstTen", R"({"version":"1.9"})", R"({"version":"1.10"})", false},
        VersionCase{"StagedNewer", R"({"version":"1.0"})", R"({"version":"2.0"})", false},
        VersionCase{"LongerIsNewer", R"({"version":"1.0.1","x":1})", R"({"version":"1.0"})", true},
        VersionCase{"PackagedByteOrderMark", "\xEF\xBB\xBF{\"version\":\"2.0\"}", R"({"version":"1.0"})", true},
        VersionCase{"StagedByteOrderMark", R"({"version":"2.0"})", "\xEF\xBB\xBF{\"version\":\"2.0\"}", false},
        VersionCase{"PackagedWithoutVersion", R"({"name":"demo"})", R"({"version":"1.0"})", false},
        // Choices for the cases the version files leave open: a side without a
        // text `version` has the lowest version.
        VersionCase{"StagedWithoutVersion", R"({"version":"1.0"})", R"({"name":"demo"})", true},
        VersionCase{"NeitherHasVersion", R"({})", R"({})", false},
        VersionCase{"PackagedVersionNotText", R"({"version":2})", R"({"version":"1.0"})", false},
        VersionCase{"StagedVersionNotText", R"({"version":"1.0"})", R"({"version":null})", true},
        VersionCase{"PackagedTopLevelArray", R"(["1.0"])", R"({"version":"0.1"})", false},
        VersionCase{"StagedTopLevelArray", R"({"version":"1.0"})", R"(["9.9"])", true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// A staged copy whose version cannot be read is out of date: were it kept,
// no later update would ever replace it.
struct DamageCase {
    const char* name;
    std::function<void(const std::string& file)> damage;
    // The part of the log line between the file's path and what is done about it.
    const char* why;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStagedVersionFile : public ContentStaging, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStagedVersionFile, StagesThePackagedContentAgainWithOneLineNamingIt) {
    package(R"({"version":"1.0"})");  // the same version: only the damage makes it copy
    stage(R"({"version":"1.0"})");
    const std::string file = content + "/version.json";
    // The damage has to come after stage(), which would otherwise write a good version file over
    // it.
    GetParam().damage(file);

    EXPECT_EQ(run(), (std::vector<std::string>{"Error reading version.json at " + file + ": " + GetParam().why +
                                                   "; staging the packaged content again.",
                                               copiedLine}));
    EXPECT_TRUE(holdsPackagedTree());
    EXPECT_EQ(TempDir::read(file), R"({"version":"1.0"})");
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});

    // Mended: the next launch finds it up to date.
    capture.clear();
    // run() compares the whole list of starts, so the entry of the first launch has to go.
    delegate.started.clear();
    EXPECT_EQ(run(), std::vector<std::string>{upToDateLine});
}

// The columns count from 1, and text that ends too early is reported one past its last character:
// {"version": has 11 characters, so the error is at column 12, and an empty file gives column 1.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedStagedVersionFile,
    testing::Values(
        DamageCase{"Missing", [](const std::string& f) { fs::remove(f); }, "the file is missing"},
        DamageCase{"AFolder",
                   [](const std::string& f) {
                       // A folder cannot be created while a file of that name exists, so the file
                       // goes first.
                       fs::remove(f);
                       fs::create_directory(f);
                   },
                   "the file cannot be read"},
        DamageCase{"Garbage", [](const std::string& f) { TempDir::write(f, "\x01\x7f garbage"); },
                   "The JSON text is not valid: syntax error at line 1, column 1"},
        DamageCase{"Cut", [](const std::string& f) { TempDir::write(f, "{\"version\":"); },
                   "The JSON text is not valid: incomplete JSON at line 1, column 12"},
        DamageCase{"Empty", [](const std::string& f) { TempDir::write(f, ""); },
                   "The JSON text is not valid: incomplete JSON at line 1, column 1"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Without a readable packaged version there is nothing to compare with: the
// staged copy is served as it is, and the line names the packaged file.
struct BadPackagedCase {
    const char* name;
    const char* packagedFile;  // nullptr: none
    const char* stagedFile;
    const char* why;
};
void PrintTo(const BadPackagedCase& c, std::ostream* os) { *os << c.name; }

class UnreadablePackagedVersionFile : public ContentStaging, public testing::WithParamInterface<BadPackagedCase> {};

TEST_P(UnreadablePackagedVersionFile, KeepsTheStagedContentWithOneLineNamingIt) {
    package(R"({"version":"2.0"})");
    // The packaged file starts as version 2.0 and is then spoiled or removed. The staged version
    // is 1.0 or unreadable, so a packaged version that was still read would lead to a copy and
    // fail the test.
    if (GetParam().packagedFile)
        TempDir::write(packaged + "/version.json", GetParam().packagedFile);
    else
        fs::remove(packaged + "/version.json");
    stage(GetParam().stagedFile);

    EXPECT_EQ(run(), std::vector<std::string>{"Error reading version.json at " + packaged + "/version.json: " +
                                              GetParam().why + "; the staged content is kept."});
    EXPECT_TRUE(holdsStagedTree());
    EXPECT_EQ(TempDir::read(content + "/version.json"), GetParam().stagedFile);
}

// With both files damaged, only the packaged one is reported. A bare "2.0" is refused as a
// fragment, unlike the top-level array in the version table, which parses and merely has no
// version.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadablePackagedVersionFile,
    testing::Values(BadPackagedCase{"Missing", nullptr, R"({"version":"1.0"})", "the file is missing"},
                    BadPackagedCase{"Garbage", "version 2", R"({"version":"1.0"})",
                                    "The JSON text is not valid: syntax error at line 1, column 1"},
                    BadPackagedCase{"BothGarbage", "version 2", "{\"version\":",
                                    "The JSON text is not valid: syntax error at line 1, column 1"},
                    BadPackagedCase{"Fragment", R"("2.0")", R"({"version":"1.0"})",
                                    "The JSON text is not valid: the top level is a string, not an object or an array"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ContentStaging, ParentThatCannotBeCreatedStopsBeforeRemovingAnything) {
    // A file where the Library folder should be: no one, root included, can make a folder below it.
    TempDir::write(tmp / "library", "a file");
    package(R"({"version":"1.0"})");

    // Nothing is staged here, so the packaged folder is served and a second line says so after the
    // error.
    EXPECT_EQ(run(packaged), (std::vector<std::string>{"Error creating NoCloud directory: " + parent +
                                                           ": Not a directory (errno 20)",
                                                       fallbackLine}));
    EXPECT_EQ(TempDir::read(tmp / "library"), "a file");
}

// A first launch whose Library folder cannot take the copy serves the
// packaged content instead of a missing folder.
struct UnwritableCase {
    const char* name;
    const char* errorEnding; // of the first line; the second says what is served
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableLibrary : public ContentStaging, public testing::WithParamInterface<UnwritableCase> {
protected:
    // Makes the Library folder unwritable the way the case says; false to skip.
    bool spoil() {
        // The case's name is more than a label here: it selects how the folder is spoiled, so
        // renaming a case changes what it tests.
        std::string name = GetParam().name;
        if (name == "NoCloudIsAFile") {
            // A plain file in the way needs no mounted file system, so this case runs even where
            // mounting is not possible.
            TempDir::write(parent, "a file");
            return true;
        }
        // 64 KiB: room for the folders, not for the packaged files.
        scratch.emplace(tmp / "library", "64k", name == "ReadOnly");
        return scratch->mounted();
    }
    // Stays empty for NoCloudIsAFile. As a member of the derived class it is destroyed before
    // `tmp`, in whose library folder it is mounted.
    std::optional<ScratchFileSystem> scratch;
};

TEST_P(UnwritableLibrary, ServesThePackagedContent) {
    package(R"({"version":"1.0"})");
    // 256 KiB cannot fit into the 64 KiB file system, so the copy runs out of space whatever the
    // order of the files.
    TempDir::write(packaged + "/media/clip.bin", std::string(256 * 1024, 'x'));
    // Reading `scratch` is valid here because spoil() returns false only after it has filled it.
    if (!spoil()) GTEST_SKIP() << scratch->why();

    auto lines = run(packaged);
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    // Only the two ends are compared, because the step that fails and the path it names differ
    // between the cases.
    EXPECT_TRUE(lines[0].starts_with("Error ") && lines[0].ends_with(GetParam().errorEnding)) << lines[0];
    EXPECT_EQ(lines[1], fallbackLine);
    EXPECT_FALSE(fs::is_directory(content));
}

// The read-only case already fails on making the NoCloud folder, as its ending shows. The full one
// has room for that and fails later, while files are copied.
INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableLibrary,
    testing::Values(UnwritableCase{"NoCloudIsAFile", ": Not a directory (errno 20)"},
                    UnwritableCase{"ReadOnly", "/NoCloud: Read-only file system (errno 30)"},
                    UnwritableCase{"Full", ": No space left on device (errno 28)"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ContentStaging, FullDiskDuringAnUpgradeKeepsAndServesThePreviousContent) {
    package(R"({"version":"2.0"})");
    TempDir::write(packaged + "/media/clip.bin", std::string(256 * 1024, 'x'));
    // Mounted before stage() runs, since a mount would hide files already written below it. The
    // 128 KiB hold the small staged files, but not a second tree with the 256 KiB clip.
    ScratchFileSystem scratch(tmp / "library", "128k");
    if (!scratch.mounted()) GTEST_SKIP() << scratch.why();
    stage(R"({"version":"1.0"})");

    auto lines = run();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[0].starts_with("Error copying www folder: ") &&
                lines[0].ends_with(": No space left on device (errno 28)"))
        << lines[0];
    EXPECT_TRUE(holdsStagedTree());
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"}) << "the part-made copy is removed";
}

TEST_F(ContentStaging, CopyFailingPartWayKeepsThePreviousContent) {
    package(R"({"version":"2.0"})");
    stage(R"({"version":"1.0"})");
    // The package has four files, so failing on the third leaves a copy that is neither empty nor
    // complete.
    auto failing = std::make_shared<FailingFileManager>(2);
    delegate.setFileManager(failing);

    auto lines = run();
    // Proves that the failure was really triggered; without it the expected line below would be
    // built from an empty name.
    ASSERT_FALSE(failing->failedOn.empty());
    EXPECT_EQ(lines, std::vector<std::string>{"Error copying www folder: " + failing->failedOn +
                                              ": Input/output error (errno 5)"});
    EXPECT_TRUE(holdsStagedTree());
    EXPECT_EQ(TempDir::read(content + "/version.json"), R"({"version":"1.0"})");
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"}) << "the part-made copy is removed";
}

TEST_F(ContentStaging, FirstLaunchCopyFailingPartWayLeavesNothingAndTheNextLaunchCopies) {
    package(R"({"version":"2.0"})");
    auto failing = std::make_shared<FailingFileManager>(1);
    delegate.setFileManager(failing);

    auto lines = run(packaged);
    EXPECT_EQ(lines, (std::vector<std::string>{"Error copying www folder: " + failing->failedOn +
                                                   ": Input/output error (errno 5)",
                                               fallbackLine}));
    EXPECT_FALSE(fs::exists(content));
    // The NoCloud folder made for the copy stays, but it is empty: neither a www folder nor a
    // part-made copy is left in it.
    EXPECT_EQ(parentEntries(), std::vector<std::string>{});

    // A new delegate stands for the next launch. It has the ordinary file manager, so nothing
    // makes its copy fail.
    RecordingDelegate next;
    next.folders = delegate.folders;
    next.setupAndServeWebContent();
    // The capture still holds the two lines of the failed launch, so only the last one is
    // compared.
    EXPECT_EQ(capture.systemLines().back(), copiedLine);
    EXPECT_TRUE(holdsPackagedTree());
}

TEST_F(ContentStaging, SwapFailureKeepsThePreviousContent) {
    package(R"({"version":"2.0"})");
    stage(R"({"version":"1.0"})");
    delegate.setFileManager(std::make_shared<FailingSwap>());

    EXPECT_EQ(run(), std::vector<std::string>{"Error copying www folder: " + content + ": Device or resource busy (errno 16)"});
    EXPECT_TRUE(holdsStagedTree());
    // The finished copy that could not be swapped in must be removed too, or each failed launch
    // would leave a whole tree behind.
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});
}

TEST_F(ContentStaging, LeftoversOfAKilledCopyAreRemovedAndNothingElse) {
    package(R"({"version":"1.0"})");
    stage(R"({"version":"1.0"})");
    TempDir::write(parent + "/.www.staging-4242-abcdef/index.html", "half");
    // A plain file with a matching name is removed just like a folder.
    TempDir::write(parent + "/.www.staging-4243-012345", "odd");
    TempDir::write(parent + "/.www.staging-4244-fedcba.old/index.html", "old tree parked by a swap");
    // Names that only look alike belong to someone else.
    const std::vector<std::string> others{".hidden",
                                          ".www",
                                          ".www.staging-notes",
                                          ".www.staging-4245-abc",
                                          ".www.staging-4246-ABCDEF",
                                          ".www.staging-x-abcdef",
                                          ".www.staging-4247-abcdef.bak",
                                          ".wwwx.staging-4248-abcdef",
                                          "unrelated.txt",
                                          "www.staging-4249-abcdef"};
    for (const auto& name : others) TempDir::write(parent + "/" + name + "/kept", "kept");

    EXPECT_EQ(run(), std::vector<std::string>{upToDateLine});
    EXPECT_TRUE(holdsStagedTree());
    auto expected = others;
    expected.push_back("www");
    // parentEntries() returns its names sorted, so the expected list has to be sorted as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(parentEntries(), expected);
}

// Without the folder's lock (another launch kept it past the wait), a copy
// may still be going on: only leftovers whose process has ended are removed.
TEST_F(ContentStaging, WithoutTheLockOnlyLeftoversOfEndedProcessesAreRemoved) {
    using namespace std::chrono_literals;
    package(R"({"version":"1.0"})");
    stage(R"({"version":"1.0"})");
    // Forking a child that exits at once yields the number of a process known to have ended. _exit
    // skips the exit handlers and buffered output that the child inherited from the test program.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child remains as a zombie and its number still counts as an
    // existing process.
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    // The test's own process is certainly running, so this name stands for a copy that is still
    // going on.
    const std::string live = ".www.staging-" + std::to_string(getpid()) + "-abcdef";
    TempDir::write(parent + "/" + live + "/index.html", "a copy in progress");
    TempDir::write(parent + "/.www.staging-" + std::to_string(ended) + "-012345/index.html", "half");
    TempDir::write(parent + "/.www.staging-" + std::to_string(ended) + "-fedcba.old/index.html", "parked");
    // The lock is held by `other` until the test ends, so the launch below cannot get it.
    auto other = platform::FolderLock::acquire(parent, 0ms);
    ASSERT_TRUE(other && other->held()) << (other ? "" : other.error().localizedDescription());
    // A short patience keeps the test quick; the launch gives up waiting after 50 ms and goes on.
    delegate.setStagingLockPatience(50ms);

    const auto lines = run();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Another launch is still staging; going on without waiting: ")) << lines[0];
    EXPECT_EQ(lines[1], upToDateLine);
    EXPECT_TRUE(holdsStagedTree());
    // Both leftovers of the ended child are gone, the parked ".old" tree included, while the
    // running process keeps its own.
    EXPECT_EQ(parentEntries(), (std::vector<std::string>{live, "www"}));
}

// Pauses the first file copy until the test lets it go on.
class PausingFileManager : public platform::FileManager {
public:
    // `paused` tells the test that a copy has begun, and `resume` is the test's permission to go
    // on. Each can be used only once.
    std::promise<void> paused;
    std::promise<void> resume;

protected:
    platform::Result<void> copyRegularFile(const std::string& src, const std::string& dst) override {
        // A second set_value or get_future on the same promise would throw, so later copies must
        // skip this block. A plain flag is enough because only the first launch uses this manager.
        if (!once_) {
            once_ = true;
            paused.set_value();
            resume.get_future().wait();
        }
        return FileManager::copyRegularFile(src, dst);
    }

private:
    bool once_ = false;
};

TEST_F(ContentStaging, TwoLaunchesAtOnceDoNotBreakEachOthersCopy) {
    using namespace std::chrono_literals;
    package(R"({"version":"1.0"})");
    auto pausing = std::make_shared<PausingFileManager>();
    auto paused = pausing->paused.get_future();
    delegate.setFileManager(pausing);

    std::thread first([this] { delegate.setupAndServeWebContent(); });
    // This returns only once a file copy begins, so the test needs a packaged tree and nothing
    // staged; otherwise it would wait forever.
    paused.wait(); // the first launch is half-way through its copy
    RecordingDelegate second;
    second.folders = delegate.folders;
    // launch::async starts the second launch on its own thread at once; a deferred one would not
    // run until get() and would meet no copy in progress.
    auto secondDone = std::async(std::launch::async, [&second] { second.setupAndServeWebContent(); });
    // Racing, the second launch is through in a moment; waiting, it stays put.
    secondDone.wait_for(500ms);
    // Has to come before the join, since the first launch is blocked until it gets this signal.
    pausing->resume.set_value();
    first.join();
    // get() passes on an exception from the second launch and makes sure it has finished before
    // its results are read.
    secondDone.get();

    // One copy, then one up-to-date line: the second launch waited and compared against the
    // finished copy. Had it raced, it would have found no staged folder and copied as well.
    EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{copiedLine, upToDateLine}));
    EXPECT_EQ(delegate.started, std::vector<std::string>{content});
    EXPECT_EQ(second.started, std::vector<std::string>{content});
    EXPECT_TRUE(holdsPackagedTree());
    EXPECT_EQ(parentEntries(), std::vector<std::string>{"www"});
}

// package() is not called, so the folder to copy from does not exist at all.
TEST_F(ContentStaging, MissingPackagedContentIsACopyErrorAndTheServerStillStarts) {
    auto lines = run(packaged);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Error copying www folder: " + packaged + ": No such file or directory (errno 2)");
    EXPECT_EQ(lines[1], fallbackLine);
    EXPECT_FALSE(fs::exists(content));
}

} // namespace

TEST_F(ContentStaging, RebuiltContentWithTheSameVersionIsSaidWithTheFix) {
    package(R"({"version":"1.0.0"})");
    EXPECT_EQ(run(), std::vector<std::string>{copiedLine});
    const std::string differs = "The packaged 'www' folder differs from the staged copy of the same version 1.0.0 "
                                "(files changed since it was staged), which is served: raise the version in " +
                                packaged + "/version.json to stage it, or run with --dev " + packaged +
                                " to serve the folder as it is.";
    struct Step {
        const char* name;
        std::function<void()> change;
        // Whether the line about differing content is expected after this change.
        bool said;
    };
    // The changes add up: the rebuilt page is still there when the file is added. The unchanged
    // step shows that equal trees do not bring the line.
    for (const auto& step : std::vector<Step>{
             {"unchanged", [] {}, false},
             {"a page rebuilt", [&] { TempDir::write(packaged + "/index.html", "rebuilt page"); }, true},
             {"a file added", [&] { TempDir::write(packaged + "/js/more.js", "x"); }, true},
         }) {
        step.change();
        capture.clear();
        delegate.started.clear();
        const auto lines = run();
        EXPECT_EQ(lines.front(), upToDateLine) << step.name;
        // Counted over all lines, so the text must appear exactly once when expected and not at
        // all otherwise.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), differs), step.said ? 1 : 0) << step.name;
        EXPECT_TRUE(TempDir::read(content + "/index.html") == "new page") << "the staged copy is served: " << step.name;
    }
    // Raising the version stages the rebuild, and the comparison starts over.
    TempDir::write(packaged + "/version.json", R"({"version":"1.0.1"})");
    capture.clear();
    delegate.started.clear();
    EXPECT_EQ(run(), std::vector<std::string>{copiedLine});
    capture.clear();
    delegate.started.clear();
    // The exact match also rules out the line about differing content: the packaged folder is now
    // compared with the newly staged 1.0.1, not with the first copy.
    EXPECT_EQ(run(), std::vector<std::string>{upToDateLine});
}
