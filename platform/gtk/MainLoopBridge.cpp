#include "platform/gtk/MainLoopBridge.hpp"

#include "platform/dispatch/MainQueue.hpp"

#include <chrono>

namespace platform::gtk {
MainLoopBridge::MainLoopBridge() {
    auto& queue = dispatch::MainQueue::shared();
    queue.bindToCurrentThread();
    queue.setWakeup([this] {
        if (idleQueued_.exchange(true)) return;
        // g_idle_add_full is thread-safe and wakes the default context.
        g_idle_add_full(G_PRIORITY_DEFAULT, onIdle, this, nullptr);
    });
    // Tasks queued before the bridge existed.
    if (!queue.empty()) {
        idleQueued_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, onIdle, this, nullptr);
    }
}

// The wake-up goes first, then every source still pointing at us.
MainLoopBridge::~MainLoopBridge() {
    dispatch::MainQueue::shared().setWakeup({});
    while (g_source_remove_by_user_data(this)) {
    }
}

void MainLoopBridge::drainNow() {
    dispatch::MainQueue::shared().drain();
    armTimer();
}

gboolean MainLoopBridge::onIdle(gpointer data) {
    auto* self = static_cast<MainLoopBridge*>(data);
    // Cleared first: a task queued while draining queues a fresh idle.
    self->idleQueued_ = false;
    self->drainNow();
    return G_SOURCE_REMOVE;
}

gboolean MainLoopBridge::onTimer(gpointer data) {
    auto* self = static_cast<MainLoopBridge*>(data);
    self->timer_ = 0;
    self->drainNow();
    return G_SOURCE_REMOVE;
}

void MainLoopBridge::armTimer() {
    using namespace std::chrono;
    auto next = dispatch::MainQueue::shared().nextDeadline();
    if (!next) return;
    auto wait = duration_cast<microseconds>(*next - dispatch::MainQueue::Clock::now()).count();
    if (wait < 0) wait = 0;
    const gint64 due = g_get_monotonic_time() + wait;
    if (timer_ && timerDue_ <= due) return;  // an earlier timer will drain and re-arm
    if (timer_) g_source_remove(timer_);
    timerDue_ = due;
    // Rounded up, so the task is due when the timer fires.
    timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>((wait + 999) / 1000), onTimer, this, nullptr);
}

} // namespace platform::gtk
