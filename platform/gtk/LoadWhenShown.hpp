#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <functional>

namespace platform::gtk {

// Quirk: a WebKitGTK web view that is mapped after its navigation has begun
// may hold the main thread for up to half a second on its first paint: the
// snapshot waits for the web process's first backing-store state and gives
// up only at WebKit's 500 ms timeout (seen with a view put over a window
// already on screen, as the web window is, under the non-composited path).
// A view that is about to appear in a window already on screen therefore
// starts its load once it is mapped; the renderer maps it in the same turn
// of the main loop. If it is not mapped by the time the loop goes idle (a
// hidden view), it loads then; with no window on screen (launch, background)
// it loads at once. Drop this when WebKit paints such a view without waiting.
class LoadWhenShown {
public:
    explicit LoadWhenShown(GtkWidget* view) : view_(view) {}
    ~LoadWhenShown() { cancel(); }
    LoadWhenShown(const LoadWhenShown&) = delete;
    LoadWhenShown& operator=(const LoadWhenShown&) = delete;

    // Runs `load` now or once the view is shown; replaces a load still waiting.
    void start(std::function<void()> load);
    // Drops a load still waiting.
    void cancel();

private:
    static gboolean onIdle(gpointer data);
    void runPending();

    GtkWidget* view_;
    std::function<void()> pending_;
    glib::Connection mapped_;
    guint idle_ = 0;
};

} // namespace platform::gtk
