#pragma once

#include <glib.h>

#include <atomic>

namespace platform::gtk {

// Runs the main queue inside GLib's default main context: a queued task from
// any thread wakes the context with one idle (coalesced), which drains the
// queue; delayed tasks get a timeout at the queue's next deadline.
class MainLoopBridge {
public:
    MainLoopBridge();   // binds the queue to this thread and installs the wake-up
    ~MainLoopBridge();  // removes both
    MainLoopBridge(const MainLoopBridge&) = delete;
    MainLoopBridge& operator=(const MainLoopBridge&) = delete;

    void drainNow();

private:
    static gboolean onIdle(gpointer self);
    static gboolean onTimer(gpointer self);
    void armTimer();

    std::atomic<bool> idleQueued_{false};
    guint timer_ = 0;
    gint64 timerDue_ = 0;  // monotonic microseconds
};

} // namespace platform::gtk
