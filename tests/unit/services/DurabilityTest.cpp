// What reaches the disk before a Files call answers: fsync(2) and the
// renames are interposed in this test program and recorded in order.
#include "unit/services/ServiceHarness.hpp"

#include "platform/services/files/FilesService.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace {
// False outside recorded(), so calls made while a test prepares its files leave no events. It is
// atomic because the hooks below stand in for these functions on every thread of the program.
std::atomic<bool> recording{false};
std::mutex eventsMutex;
std::vector<std::string> events;

// readlink adds no terminating zero, so the string is built from the length it returns.
std::string pathOf(int fd) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}
// Without a slash rfind gives npos, and npos + 1 wraps to 0, so log.txt and /a/b/log.txt both give
// log.txt.
std::string lastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void record(std::string event) {
    if (!recording) return;
    std::lock_guard lock(eventsMutex);
    events.push_back(std::move(event));
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT finds the definition after this program's own, the C library's; a plain call by
    // name would come back to the hook and recurse.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int fsync(int fd) {
    record("fsync " + lastName(pathOf(fd)));
    static auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    // Logged as fsync, so the tests accept either call as a flush.
    record("fsync " + lastName(pathOf(fd)));
    static auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    // The entry is made before the real rename runs and keeps only the last part of each name, old
    // name first.
    record(std::string("rename ") + lastName(from) + " " + lastName(to));
    static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromDir, from, toDir, to);
}

namespace {
class DurabilityTest : public ServiceTest {
protected:
    std::vector<std::string> recorded(const std::function<void()>& run) {
        {
            // The lock ends with this block: record() takes the same mutex, so holding it across
            // run() would deadlock.
            std::lock_guard lock(eventsMutex);
            events.clear();
        }
        recording = true;
        run();
        recording = false;
        std::lock_guard lock(eventsMutex);
        return events;
    }
    std::shared_ptr<platform::services::FilesService> files = make<platform::services::FilesService>();
};

std::ptrdiff_t indexOf(const std::vector<std::string>& list, const std::function<bool(const std::string&)>& match) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (match(list[i])) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

TEST_F(DurabilityTest, AWriteIsOnTheDiskBeforeItsWorkFileTakesTheName) {
    // Creates the file before recording starts, so the events below belong to the replacement of
    // an existing file.
    ASSERT_TRUE(call(*files, "writeText", {"data", "old.txt", "old"}).ok);
    const auto seen = recorded([&] { ASSERT_TRUE(call(*files, "writeText", {"data", "old.txt", "new"}).ok); });
    const auto flushed = indexOf(seen, [](const std::string& e) { return e.starts_with("fsync .lv-write-"); });
    const auto renamed = indexOf(seen, [](const std::string& e) { return e.starts_with("rename .lv-write-") && e.ends_with(" old.txt"); });
    ASSERT_GE(renamed, 0) << testing::PrintToString(seen);
    // indexOf gives -1 when nothing matches, which would satisfy the less-than check below, so the
    // flush must first be shown to exist.
    EXPECT_GE(flushed, 0) << testing::PrintToString(seen);
    EXPECT_LT(flushed, renamed) << testing::PrintToString(seen);
    // And the rename itself, with its folder, before the answer.
    EXPECT_GT(indexOf(seen, [](const std::string& e) { return e == "fsync files"; }), renamed) << testing::PrintToString(seen);
}

TEST_F(DurabilityTest, AnAppendIsOnTheDiskBeforeItAnswers) {
    ASSERT_TRUE(call(*files, "writeText", {"data", "log.txt", "a"}).ok);
    const auto seen = recorded([&] { ASSERT_TRUE(call(*files, "appendText", {"data", "log.txt", "b"}).ok); });
    // The flush must name the file itself; flushing some other file would not satisfy this.
    EXPECT_GE(indexOf(seen, [](const std::string& e) { return e == "fsync log.txt"; }), 0) << testing::PrintToString(seen);
}
} // namespace
