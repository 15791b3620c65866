/*
 * Queues callables from any thread into a ready list or a timed list, both under one mutex, and
 * runs them one by one on whichever thread drives the loops. Delayed tasks pass through the ready
 * list once due, so both kinds leave by the same path. The waiting loops drain first, then recheck
 * the lists under the lock before sleeping, so a task queued in between is not missed.
 */
#include "platform/dispatch/MainQueue.hpp"

#include <algorithm>

namespace platform::dispatch {

MainQueue& MainQueue::shared() {
    static MainQueue queue;
    return queue;
}

// The thread that first calls shared() counts as the main thread until bindToCurrentThread() says
// otherwise.
MainQueue::MainQueue() : mainThread_(std::this_thread::get_id()) {}

void MainQueue::async(Task task) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
        // The hook is copied under the lock but called after it is released, so it may call back
        // into the queue without deadlock.
        wake = wakeup_;
    }
    cv_.notify_all();
    if (wake) wake();
}

void MainQueue::asyncAfter(Clock::duration delay, Task task) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        timed_.push_back(Timed{Clock::now() + delay, order_++, std::move(task)});
        wake = wakeup_;
    }
    cv_.notify_all();
    if (wake) wake();
}

std::optional<MainQueue::Task> MainQueue::takeDue() {
    std::lock_guard lock(mutex_);
    // Delayed tasks that have fallen due join the ready list in due order.
    auto now = Clock::now();
    // The order number breaks ties. With dues of 30, 10 and 10 at time 20, both tens move to the
    // ready list in the order queued and the 30 stays.
    std::sort(timed_.begin(), timed_.end(), [](const Timed& a, const Timed& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    auto firstLate = std::find_if(timed_.begin(), timed_.end(), [&](const Timed& t) { return t.due > now; });
    for (auto it = timed_.begin(); it != firstLate; ++it) ready_.push_back(std::move(it->task));
    timed_.erase(timed_.begin(), firstLate);
    if (ready_.empty()) return std::nullopt;
    Task task = std::move(ready_.front());
    ready_.pop_front();
    return task;
}

bool MainQueue::runOne() {
    // The lock is already released when the task runs, so a task may queue others.
    auto task = takeDue();
    if (!task) return false;
    (*task)();
    return true;
}

std::size_t MainQueue::drain() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

void MainQueue::runUntilIdle(Clock::duration maxWait) {
    auto deadline = Clock::now() + maxWait;
    for (;;) {
        drain();
        std::unique_lock lock(mutex_);
        if (!ready_.empty()) continue;
        if (timed_.empty()) return;
        auto next = std::min_element(timed_.begin(), timed_.end(),
                                     [](const Timed& a, const Timed& b) { return a.due < b.due; })->due;
        // The deadline limits waiting, not running: with a maxWait of 0, a task due in 50 ms stays
        // queued.
        if (next > deadline) return;
        cv_.wait_until(lock, next);
    }
}

bool MainQueue::runUntil(const std::function<bool()>& condition, Clock::duration timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        drain();
        if (condition()) return true;
        std::unique_lock lock(mutex_);
        if (!ready_.empty()) continue;
        auto wakeAt = deadline;
        for (const auto& t : timed_) wakeAt = std::min(wakeAt, t.due);
        if (Clock::now() >= deadline) return condition();
        // Wake at least every few milliseconds: conditions may depend on other threads.
        wakeAt = std::min(wakeAt, Clock::now() + std::chrono::milliseconds(5));
        cv_.wait_until(lock, wakeAt);
    }
}

void MainQueue::run() {
    {
        std::lock_guard lock(mutex_);
        // Clears a stop made before this call, so only one made from here on ends the loop.
        stopping_ = false;
    }
    for (;;) {
        drain();
        std::unique_lock lock(mutex_);
        // Checked only after a drain: due tasks still run before the loop ends, while later ones
        // stay queued.
        if (stopping_) {
            stopping_ = false;
            return;
        }
        if (!ready_.empty()) continue;
        if (timed_.empty()) {
            cv_.wait(lock);
        } else {
            auto next = std::min_element(timed_.begin(), timed_.end(),
                                         [](const Timed& a, const Timed& b) { return a.due < b.due; })->due;
            // An earlier task queued meanwhile notifies, and the next pass works out a new wait.
            cv_.wait_until(lock, next);
        }
    }
}

void MainQueue::stop() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake = wakeup_;
    }
    cv_.notify_all();
    if (wake) wake();
}

void MainQueue::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

std::optional<MainQueue::Clock::time_point> MainQueue::nextDeadline() const {
    std::lock_guard lock(mutex_);
    // Ready work counts as due now; an empty queue gives nullopt.
    if (!ready_.empty()) return Clock::now();
    std::optional<Clock::time_point> next;
    for (const auto& t : timed_) next = next ? std::min(*next, t.due) : t.due;
    return next;
}

void MainQueue::reset() {
    // The wake-up hook, order counter and main thread are kept.
    std::lock_guard lock(mutex_);
    ready_.clear();
    timed_.clear();
    stopping_ = false;
}

bool MainQueue::empty() const {
    std::lock_guard lock(mutex_);
    return ready_.empty() && timed_.empty();
}

} // namespace platform::dispatch
