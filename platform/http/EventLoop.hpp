#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::http {

// Something registered with an event loop's epoll set (data.ptr points to it).
class EventWatcher {
public:
    virtual ~EventWatcher() = default;
    virtual void onEvents(std::uint32_t events) = 0;
};

// A watcher with a deadline, checked by the loop's periodic sweep (a coarse
// check instead of a timer per connection). Linked into the loop while tracked.
class TimedWatcher : public EventWatcher {
public:
    std::chrono::steady_clock::time_point deadline{};
    // Waiting for nothing but the peer's next request: closeIdle() may end it.
    bool idle = false;
    // Called on the loop thread once the deadline has passed, or for an idle
    // watcher by closeIdle(); the watcher is no longer tracked then.
    virtual void onDeadline() = 0;

private:
    friend class EventLoop;
    TimedWatcher* prev_ = nullptr;
    TimedWatcher* next_ = nullptr;
    bool tracked_ = false;
};

// One io thread: an epoll set, tasks posted from other threads, and a coarse
// periodic sweep. Connections register with its set directly, so serving one
// costs the socket calls and nothing else: no timer per connection, no
// bookkeeping calls on the set beyond the one registration a connection that
// has to wait needs.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool valid() const { return epoll_ >= 0 && wake_ >= 0; }
    void start();
    // Ends the thread; what is still registered stays as it is.
    void stop();

    // Runs task on the loop's thread, from any thread.
    void post(std::function<void()> task);
    bool inLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Loop thread only.
    int epollFd() const { return epoll_; }
    // Deadlines are checked every period.
    void setSweepPeriod(std::chrono::steady_clock::duration period);
    void track(TimedWatcher* watcher);
    void untrack(TimedWatcher* watcher);
    // Ends every idle watcher now, as if its deadline had passed.
    void closeIdle();

private:
    void run();
    void runTasks();
    void sweep(std::chrono::steady_clock::time_point now);

    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    bool stopping_ = false;  // loop thread only
    TimedWatcher* tracked_ = nullptr;
    std::chrono::steady_clock::duration period_ = std::chrono::milliseconds(250);
    std::chrono::steady_clock::time_point nextSweep_{};
};

} // namespace platform::http
