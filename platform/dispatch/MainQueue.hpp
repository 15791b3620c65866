#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::dispatch {

// The main queue: tasks run one at a time, in the order queued, on the main
// thread. Any thread may queue; only the main thread runs. A host drives it:
// the headless host with run()/runUntil(), the GTK host by draining it from
// its own loop whenever the wake-up hook fires.
class MainQueue {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    static MainQueue& shared();

    void async(Task task);
    void asyncAfter(Clock::duration delay, Task task);

    // Runs the tasks that are due now, including ones they queue, until none is
    // due; returns how many ran. Must be called on the main thread.
    std::size_t drain();
    // Runs at most one due task; false when none was due.
    bool runOne();
    // Drains until nothing is queued, waiting for delayed tasks that fall due
    // before the deadline.
    void runUntilIdle(Clock::duration maxWait = std::chrono::seconds(0));
    // Runs tasks (waiting for more as needed) until the condition holds or the
    // deadline passes; returns whether the condition held.
    bool runUntil(const std::function<bool()>& condition, Clock::duration timeout);
    // Runs until stop() is called (from any thread or a task).
    void run();
    void stop();

    // Called (from the queuing thread) whenever a task is queued, so that a host
    // loop can wake up and call drain().
    void setWakeup(std::function<void()> wakeup);
    std::optional<Clock::time_point> nextDeadline() const;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // Makes the calling thread the main thread (the process entry calls this).
    void bindToCurrentThread() { mainThread_ = std::this_thread::get_id(); }

    // Drops every queued task; tests use it between cases.
    void reset();
    bool empty() const;

private:
    MainQueue();
    struct Timed {
        Clock::time_point due;
        std::uint64_t order;
        Task task;
    };
    std::optional<Task> takeDue();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> ready_;
    std::vector<Timed> timed_;
    std::uint64_t order_ = 0;
    bool stopping_ = false;
    std::function<void()> wakeup_;
    std::thread::id mainThread_;
};

} // namespace platform::dispatch
