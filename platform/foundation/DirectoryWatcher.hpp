#pragma once

#include "platform/foundation/Result.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Watches a folder and everything below it (folders made later included) and
// reports changes in batches: once the tree has been quiet for the debounce
// time, the callback gets the paths (relative to the root, in the order first
// seen, each once) that changed since the last batch. An editor's save that
// writes a temporary file, renames it and touches a second file is one batch.
//
// The callback runs on the watcher's own thread; callers hop to their own
// queue. Destroying the watcher stops the thread and waits for it, so the
// callback never runs after the destructor returns.
class DirectoryWatcher {
public:
    using Callback = std::function<void(const std::vector<std::string>& changed)>;

    // Starts watching `root`; the error says why it cannot (no such folder,
    // no inotify instance left).
    static Result<std::unique_ptr<DirectoryWatcher>> start(const std::string& root, std::chrono::milliseconds debounce,
                                                           Callback callback);
    ~DirectoryWatcher();

    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

private:
    struct State;
    explicit DirectoryWatcher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform
