#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

// Guards against the blank window some GPU drivers and compositors give
// WebKit: once the start page has loaded, the main web view must show a
// first frame of it within kLimitSeconds (while its window is on screen). If
// none comes, the process runs itself again, once, with the safe rendering
// settings (RenderingChoice.hpp), the environment as the user gave it and
// the same arguments; one line says so. When the safe settings are in place
// already there is nothing better to try, and the line says that instead.
//
// LOOPVIEW_SIMULATE_BLANK_WINDOW=1 makes it take every frame for blank, so
// the fallback can be tried on a machine that paints.
class FirstPaintWatchdog {
public:
    static constexpr int kLimitSeconds = 5;

    // `ours`: the variables this run set itself, taken back for the relaunch.
    explicit FirstPaintWatchdog(std::vector<std::pair<std::string, std::string>> ours);
    ~FirstPaintWatchdog();
    FirstPaintWatchdog(const FirstPaintWatchdog&) = delete;
    FirstPaintWatchdog& operator=(const FirstPaintWatchdog&) = delete;

    // The start page has loaded in `webView` (a WebKitWebView); the first
    // call starts the watch, later ones do nothing.
    void startPageLoaded(GtkWidget* webView);

private:
    static gboolean onPoll(gpointer self);
    void giveUp();

    std::vector<std::pair<std::string, std::string>> ours_;
    glib::Ref<GtkWidget> view_;  // while watched
    guint poll_ = 0;
    gint64 deadline_ = 0;  // monotonic µs; counted while the view is on screen
    gint64 lastPoll_ = 0;
    bool started_ = false;
    bool simulateBlank_ = false;
};

// A widget's current frame holds something to show.
bool widgetHasPainted(GtkWidget* widget);

} // namespace platform::gtk
