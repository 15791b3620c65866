/*
 * Names the temporary items of unfinished file operations, locks them while in use and removes
 * those left behind. workName puts a purpose and the process id into the name, which the sweep
 * reads back later. An item goes only if its owner is gone or it is old, and if nobody holds its
 * lock. sweepFolderOnce runs the sweep on a background thread, and waitForSweeps waits for these
 * threads through a shared counter.
 */
#include "platform/services/files/WorkItems.hpp"

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/services/files/AppendJournal.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace platform::services {

namespace {
// The purposes of items that carry their owner's id; a download's partial
// file (".lv-download-<name>") is not one of them: it outlives its owner on
// purpose, for the resume.
constexpr std::array<std::string_view, 6> kOwnedPurposes = {"write", "copy", "remove", "unzip", "photo", "journal"};
// Each level keeps a folder open during the recursion; deeper folders are not entered.
constexpr int kMaxDepth = 128;

// The owner's id of an owned work name, 0 when `name` is none.
pid_t ownerOf(std::string_view name) {
    if (!name.starts_with(kWorkPrefix)) return 0;
    name.remove_prefix(kWorkPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return 0;
    bool owned = false;
    for (auto purpose : kOwnedPurposes) owned = owned || name.substr(0, dash) == purpose;
    if (!owned) return 0;
    pid_t pid = 0;
    std::size_t i = dash + 1;
    // The bound keeps the value below 1000000000, within a 32-bit pid_t; if digits are left over,
    // the '-' test fails and gives 0.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i) pid = pid * 10 + (name[i] - '0');
    return i < name.size() && name[i] == '-' ? pid : 0;
}

// Signal 0 only tests for existence; EPERM means the process lives under another user, so only
// ESRCH counts.
bool processGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the owned item `name` of `dir` when nobody works on it.
bool removeIfDebris(int dir, const std::string& name, pid_t owner) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool old = std::time(nullptr) - st.st_mtim.tv_sec > kWorkGraceSeconds;
    // Age alone is enough to go on, since the id may by now belong to another process; the lock
    // then decides.
    if (!old && !processGone(owner)) return false;
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer.
    FileDescriptor item(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A copied link cannot be locked; its owner's id and age decide alone.
    if (item && ::flock(item.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (!item && errno != ELOOP) return false;
    return removeTree(dir, name) == 0;
}

std::size_t sweep(int folder, int depth) {
    std::size_t removed = 0;
    auto names = folderNames(folder);
    if (!names) return removed;
    for (const auto& name : *names) {
        if (name.starts_with(kWorkPrefix)) {
            if (isAppendJournal(name)) {
                settleJournal(folder, name, false);
                continue;
            }
            if (pid_t owner = ownerOf(name); owner > 0 && removeIfDebris(folder, name, owner)) ++removed;
            continue;
        }
        if (depth >= kMaxDepth) continue;
        // Files and links fail this open and are skipped, so the walk stays below the root.
        FileDescriptor child(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child) removed += sweep(child.get(), depth + 1);
    }
    return removed;
}

// Outlives every thread it serves: never destroyed.
struct Sweeps {
    std::mutex mutex;
    std::condition_variable idle;
    std::set<std::string> started;
    int running = 0;
};
Sweeps& sweeps() {
    static auto* state = new Sweeps;
    return *state;
}
} // namespace

bool namesWorkItem(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start).starts_with(kWorkPrefix)) return true;
        start = end + 1;
    }
    return false;
}

std::string workName(std::string_view purpose, std::string_view name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out(kWorkPrefix);
    out.append(purpose).append("-").append(std::to_string(::getpid())).append("-");
    // With "copy" and process 42 the name goes on as "copy-42-", up to nine random digits and "-".
    out.append(std::to_string(random() % 1000000000)).append("-");
    // Keep within one name's length whatever the target's name.
    out.append(name.substr(0, kMaxNameBytes - out.size() - 1));
    return out;
}

// The lock ends when the last descriptor of this open file closes, also when the process dies, so
// no cleanup is needed.
void lockWorkItem(int fd) {
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
}

std::size_t sweepWorkItems(int root) { return sweep(root, 0); }

void sweepFolderOnce(const std::string& path, int root) {
    auto& state = sweeps();
    {
        std::lock_guard lock(state.mutex);
        if (!state.started.insert(path).second) return;
        // Counted before the thread starts, so a waitForSweeps right after this call cannot miss
        // it.
        ++state.running;
    }
    // The thread may outlive the caller's `root`, so it gets its own descriptor.
    FileDescriptor own(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::thread([folder = std::make_shared<FileDescriptor>(std::move(own)), &state] {
        if (*folder) sweepWorkItems(folder->get());
        std::lock_guard lock(state.mutex);
        --state.running;
        state.idle.notify_all();
    }).detach();
}

void waitForSweeps() {
    auto& state = sweeps();
    std::unique_lock lock(state.mutex);
    state.idle.wait(lock, [&] { return state.running == 0; });
}

} // namespace platform::services
