#include "platform/foundation/DirectoryWatcher.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

struct DirectoryWatcher::State {
    std::string root;
    std::chrono::milliseconds debounce{};
    Callback callback;
    int inotify = -1;
    int stopper = -1;  // eventfd: the destructor's "stop now"
    std::map<int, std::string> folders;  // watch descriptor -> folder relative to root ("" is the root)
    std::vector<std::string> pending;
    std::thread thread;

    ~State() {
        if (inotify >= 0) ::close(inotify);
        if (stopper >= 0) ::close(stopper);
    }

    // Watches `relative` and every folder below it. Folders made between the
    // listing and the watch are caught by the later listing of their parent.
    void watchTree(const std::string& relative) {
        const std::filesystem::path base = relative.empty() ? std::filesystem::path(root) : std::filesystem::path(root) / relative;
        const int wd = inotify_add_watch(inotify, base.c_str(), kEvents);
        if (wd < 0) return;  // gone again, or out of watches: the rest of the tree still reports
        folders[wd] = relative;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                const auto name = it->path().filename().string();
                watchTree(relative.empty() ? name : relative + "/" + name);
            }
        }
    }

    void note(const std::string& path) {
        if (std::find(pending.begin(), pending.end(), path) == pending.end()) pending.push_back(path);
    }

    // Reads what inotify has; false when the watcher must end.
    bool readEvents() {
        alignas(inotify_event) char buffer[16 * 1024];
        const ssize_t length = ::read(inotify, buffer, sizeof buffer);
        if (length <= 0) return length < 0 && (errno == EAGAIN || errno == EINTR);
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                note("");  // events were lost: something changed
                continue;
            }
            const auto folder = folders.find(event.wd);
            if (folder == folders.end()) continue;
            if (event.mask & IN_IGNORED) {
                folders.erase(folder);
                continue;
            }
            const std::string child = event.len ? std::string(name) : std::string();
            const std::string path = child.empty() ? folder->second
                                     : folder->second.empty() ? child
                                                              : folder->second + "/" + child;
            if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) watchTree(path);
            if (event.mask & IN_DELETE_SELF) continue;  // its parent reports the removal
            note(path);
        }
        return true;
    }

    void run() {
        pollfd fds[2] = {{inotify, POLLIN, 0}, {stopper, POLLIN, 0}};
        for (;;) {
            // Waits for ever while nothing is pending; once something is, a
            // quiet spell of the debounce time ends the batch.
            const int timeout = pending.empty() ? -1 : static_cast<int>(debounce.count());
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (fds[1].revents & POLLIN)) return;
            if (ready == 0) {
                auto batch = std::move(pending);
                pending.clear();
                callback(batch);
                continue;
            }
            if ((fds[0].revents & POLLIN) && !readEvents()) return;
        }
    }
};

DirectoryWatcher::DirectoryWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<DirectoryWatcher>> DirectoryWatcher::start(const std::string& root,
                                                                  std::chrono::milliseconds debounce,
                                                                  Callback callback) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return Error::posix(ENOTDIR, "Cannot watch " + root);
    auto state = std::make_unique<State>();
    state->root = root;
    state->debounce = debounce;
    state->callback = std::move(callback);
    state->inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state->stopper = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->inotify < 0 || state->stopper < 0) return Error::posix(errno, "Cannot watch " + root);
    state->watchTree("");
    if (state->folders.empty()) return Error::posix(errno ? errno : EACCES, "Cannot watch " + root);
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(std::move(state)));
}

DirectoryWatcher::~DirectoryWatcher() {
    const std::uint64_t one = 1;
    if (::write(state_->stopper, &one, sizeof one) < 0) {
        // An eventfd write only fails on overflow, which one write cannot reach.
    }
    state_->thread.join();
}

} // namespace platform
