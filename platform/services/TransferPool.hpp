#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::services {

// Runs jobs off the main thread on at most `workers` threads at once, with
// at most `waiting` more queued behind them, so that no number of calls
// costs more threads or descriptors than that. Threads start when jobs come
// and end when none is left.
class TransferPool {
public:
    // The name of the pool's threads (at most 15 characters).
    static constexpr const char* kThreadName = "lv-transfer";
    TransferPool(std::size_t workers, std::size_t waiting);
    // False, and the job dropped, when `waiting` jobs already wait.
    bool submit(std::function<void()> job);

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> queue;
        std::size_t running = 0;
        std::size_t workers, waiting;
    };
    static void work(const std::shared_ptr<State>& state, std::function<void()> first);
    std::shared_ptr<State> state_;
};

} // namespace platform::services
