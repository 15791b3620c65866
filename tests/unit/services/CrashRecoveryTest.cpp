// Work cut short by a kill, in a real child process: the child runs the
// file code until the kernel stops a write at a size limit, where it kills
// itself with SIGKILL, mid-write. What it leaves is then met as a later run
// meets it.
#include "unit/services/ServiceHarness.hpp"

#include "platform/services/files/AppendJournal.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/files/WorkItems.hpp"
#include "platform/services/zip/ZipExtract.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

using namespace platform::services;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
constexpr off_t kWriteLimit = 1 << 20;
const std::string kBig(4 << 20, 'x');

// Runs `work` in a child that is killed (SIGKILL) when a write passes kWriteLimit bytes of a file.
void killedMidWrite(const std::function<void()>& work) {
    waitForSweeps();  // no thread of ours holds a lock the child needs
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{static_cast<rlim_t>(kWriteLimit), static_cast<rlim_t>(kWriteLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        work();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed: " << status;
}

std::vector<std::string> workItemsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".lv-")) names.push_back(entry.path().filename());
    return names;
}

int openFolder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

void writeZip(const std::string& path, int smallFiles) {
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, path.c_str());
    auto add = [&](const std::string& name, const std::string& data) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_write_header(zip, entry);
        archive_write_data(zip, data.data(), data.size());
        archive_entry_free(entry);
    };
    for (int i = 0; i < smallFiles; ++i) add("small/" + std::to_string(i), "small");
    add("big", kBig);
    archive_write_close(zip);
    archive_write_free(zip);
}
} // namespace

class CrashRecoveryTest : public ServiceTest {
protected:
    std::shared_ptr<FilesService> files = make<FilesService>();
};

// The old data and part of the append on the disk, the journal beside it:
// whatever Files does next with the file, it finds the old data alone.
TEST_F(CrashRecoveryTest, AnAppendCutShortByAKillIsUndoneAtTheFilesNextUse) {
    const std::string old = "old contents\n";
    const std::string file = base("data") + "/log.txt";
    const std::vector<std::pair<std::string, json::array>> nextUses = {
        {"readText", {"data", "log.txt"}},
        {"appendText", {"data", "log.txt", "more\n"}},
        {"stat", {"data", "log.txt"}},
        {"list", {"data", ""}},
        {"copy", {"data", "log.txt", "data", "copy.txt"}},
        {"move", {"data", "log.txt", "data", "moved.txt"}},
        {"sweep", {}},  // the next run's first use of the base
    };
    for (const auto& [action, arguments] : nextUses) {
        fs::remove_all(base("data"));
        TempDir::write(file, old);
        const int root = openFolder(base("data"));
        killedMidWrite([&] { static_cast<void>(appendFile(root, "log.txt", kBig)); });
        ASSERT_GT(fs::file_size(file), old.size()) << "the kill did not tear the file";
        ASSERT_LT(fs::file_size(file), old.size() + kBig.size());
        ASSERT_EQ(workItemsIn(base("data")), std::vector<std::string>{appendJournalName("log.txt")});

        if (action == "sweep") {
            sweepWorkItems(root);
        } else {
            auto answer = call(*files, action, arguments);
            ASSERT_TRUE(answer.ok) << action << ": " << answer.text();
            if (action == "readText") {
                EXPECT_EQ(answer.text(), old);
            }
            if (action == "stat") {
                EXPECT_EQ(answer.value.at("size").as_int64(), static_cast<std::int64_t>(old.size()));
            }
            if (action == "list") {
                EXPECT_EQ(answer.value.at(0).at("size").as_int64(), static_cast<std::int64_t>(old.size()));
            }
        }
        ::close(root);
        const std::string kept = action == "move" ? base("data") + "/moved.txt" : file;
        EXPECT_EQ(TempDir::read(kept), action == "appendText" ? old + "more\n" : old) << action;
        if (action == "copy") {
            EXPECT_EQ(TempDir::read(base("data") + "/copy.txt"), old);
        }
        EXPECT_TRUE(workItemsIn(base("data")).empty()) << action;
    }
}

// A write's work file and an extraction's work folder outlive a kill; the
// next run's first use of the base removes them, and only them: not a live
// process's work, not a download's partial file kept for its resume.
TEST_F(CrashRecoveryTest, TheNextRunRemovesWhatKilledWorkLeftAndNothingElse) {
    TempDir::write(base("data") + "/big.bin", "old");
    TempDir::write(base("data") + "/.lv-download-movie.mp4", "partial");
    writeZip(base("data") + "/in.zip", 200);
    fs::create_directories(base("documents"));
    const int data = openFolder(base("data"));
    const int documents = openFolder(base("documents"));
    killedMidWrite([&] { static_cast<void>(writeFile(data, "big.bin", kBig)); });
    killedMidWrite([&] {
        const int archive = ::openat(data, "in.zip", O_RDONLY);
        static_cast<void>(extractZip(archive, documents, "out", {}, {}));  // killed before it ends
    });
    ASSERT_EQ(workItemsIn(base("data")).size(), 2u) << "the killed write left no work file";
    ASSERT_EQ(workItemsIn(base("documents")).size(), 1u) << "the killed unzip left no work folder";

    // A live owner: another process in the middle of its own write.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        const int fd = ::openat(data, workName("write", "live.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        lockWorkItem(fd);
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{live};
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Its work has gone on for long: only its lock tells it is alive.
    for (const auto& name : workItemsIn(base("data"))) {
        if (!name.starts_with(".lv-write-" + std::to_string(live) + "-")) continue;
        const timespec longAgo[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
        ASSERT_EQ(::utimensat(data, name.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0);
    }

    // The first Files call of this run on each base.
    ASSERT_TRUE(call(*files, "list", {"data", ""}).ok);
    ASSERT_TRUE(call(*files, "list", {"documents", ""}).ok);
    waitForSweeps();
    auto left = workItemsIn(base("data"));
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], ".lv-download-movie.mp4");
    EXPECT_TRUE(left[1].starts_with(".lv-write-" + std::to_string(live) + "-")) << left[1];
    EXPECT_TRUE(workItemsIn(base("documents")).empty());
    EXPECT_FALSE(fs::exists(base("documents") + "/out"));
    EXPECT_EQ(TempDir::read(base("data") + "/big.bin"), "old");

    // Once that process is gone, its work file is debris too.
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    reaper.pid = -1;
    EXPECT_EQ(sweepWorkItems(data), 1u);
    EXPECT_EQ(workItemsIn(base("data")), std::vector<std::string>{".lv-download-movie.mp4"});
    ::close(data);
    ::close(documents);
    ::close(ready[0]);
    ::close(ready[1]);
}
