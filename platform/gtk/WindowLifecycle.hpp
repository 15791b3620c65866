#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <vector>

namespace platform::gtk {

// The window's state as the application's lifecycle: minimised or unmapped
// (after it was first shown) is the background, shown again the foreground;
// gaining and losing focus is active and inactive. GTK may flip focus back
// and forth within a moment, so changes are read once they have settled (on
// an idle) and only real changes reach the model. Focus is not mirrored
// while in the background: coming back, the window's focus decides.
class WindowLifecycle {
public:
    explicit WindowLifecycle(GtkWindow* window);
    ~WindowLifecycle();
    WindowLifecycle(const WindowLifecycle&) = delete;
    WindowLifecycle& operator=(const WindowLifecycle&) = delete;

private:
    void realized();
    static gboolean onSettled(gpointer);
    void queue();
    void settle();

    GtkWindow* window_;
    GdkSurface* surface_ = nullptr;
    bool everMapped_ = false;
    bool mapped_ = false;
    bool background_ = false;
    std::optional<bool> active_;
    guint idle_ = 0;
    std::vector<glib::Connection> windowHandlers_;
    glib::Connection surfaceChanged_;
};

} // namespace platform::gtk
