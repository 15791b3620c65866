#include "platform/http/EventLoop.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace platform::http {
namespace {

// The wake-up descriptor's registration carries this instead of a watcher.
char wakeTag;

} // namespace

EventLoop::EventLoop() : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!valid()) return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &wakeTag;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
        ::close(wake_);
        wake_ = -1;
    }
}

EventLoop::~EventLoop() {
    stop();
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

void EventLoop::start() {
    thread_ = std::thread([this] {
        // sendfile(2) has no MSG_NOSIGNAL: a peer that hung up would raise
        // SIGPIPE and end the process. Blocked here, it stays pending on this
        // thread and the call fails with EPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        run();
    });
}

void EventLoop::stop() {
    if (!thread_.joinable()) return;
    post([this] { stopping_ = true; });
    thread_.join();
}

void EventLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void EventLoop::runTasks() {
    std::uint64_t count = 0;
    while (::read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
}

void EventLoop::setSweepPeriod(std::chrono::steady_clock::duration period) {
    period_ = period;
    nextSweep_ = std::min(nextSweep_, std::chrono::steady_clock::now() + period);
}

void EventLoop::track(TimedWatcher* watcher) {
    if (watcher->tracked_) return;
    watcher->tracked_ = true;
    watcher->prev_ = nullptr;
    watcher->next_ = tracked_;
    if (tracked_) tracked_->prev_ = watcher;
    tracked_ = watcher;
}

void EventLoop::untrack(TimedWatcher* watcher) {
    if (!watcher->tracked_) return;
    watcher->tracked_ = false;
    if (watcher->prev_) {
        watcher->prev_->next_ = watcher->next_;
    } else {
        tracked_ = watcher->next_;
    }
    if (watcher->next_) watcher->next_->prev_ = watcher->prev_;
    watcher->prev_ = watcher->next_ = nullptr;
}

void EventLoop::sweep(std::chrono::steady_clock::time_point now) {
    for (TimedWatcher* watcher = tracked_; watcher;) {
        TimedWatcher* next = watcher->next_;
        if (watcher->deadline <= now) {
            untrack(watcher);
            watcher->onDeadline();  // may free the watcher, never another one
        }
        watcher = next;
    }
}

void EventLoop::closeIdle() {
    for (TimedWatcher* watcher = tracked_; watcher;) {
        TimedWatcher* next = watcher->next_;
        if (watcher->idle) {
            untrack(watcher);
            watcher->onDeadline();  // may free the watcher, never another one
        }
        watcher = next;
    }
}

void EventLoop::run() {
    std::array<epoll_event, 64> events;
    nextSweep_ = std::chrono::steady_clock::now() + period_;
    while (!stopping_) {
        int timeout = -1;
        if (tracked_) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(nextSweep_ - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            const epoll_event& event = events[static_cast<std::size_t>(i)];
            if (event.data.ptr == &wakeTag) {
                woken = true;
            } else {
                static_cast<EventWatcher*>(event.data.ptr)->onEvents(event.events);
            }
        }
        // Tasks run after the batch: one that lets a watcher go must not
        // leave the batch pointing to it.
        if (woken) runTasks();
        auto now = std::chrono::steady_clock::now();
        if (now >= nextSweep_) {
            sweep(now);
            nextSweep_ = now + period_;
        }
    }
    // Connections still open when the loop ends are closed with it.
    sweep(std::chrono::steady_clock::time_point::max());
}

} // namespace platform::http
