/*
 * Turns the window's GTK signals into foreground, background and focus calls on the application.
 * The handlers record at most the mapped flag or the surface, then ask for an idle callback. That
 * callback reads the window's state afresh and passes on what differs from the last report, so a
 * burst of signals ends in one comparison.
 */
#include "platform/gtk/WindowLifecycle.hpp"

#include "platform/ui/Application.hpp"

namespace platform::gtk {

WindowLifecycle::WindowLifecycle(GtkWindow* window) : window_(window) {
    windowHandlers_.push_back(glib::connect(window_, "realize", [this](GtkWidget*) { realized(); }));
    windowHandlers_.push_back(glib::connect(window_, "map", [this](GtkWidget*) {
        mapped_ = everMapped_ = true;
        queue();
    }));
    windowHandlers_.push_back(glib::connect(window_, "unmap", [this](GtkWidget*) {
        mapped_ = false;
        queue();
    }));
    windowHandlers_.push_back(
        glib::connect(window_, "notify::is-active", [this](GObject*, GParamSpec*) { queue(); }));
    // A window realised before this object was made has already sent its signal, so the surface is
    // picked up here.
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) realized();
}

WindowLifecycle::~WindowLifecycle() {
    // The idle source holds a bare pointer to this object and must not outlive it.
    if (idle_) g_source_remove(idle_);
    windowHandlers_.clear();
    surfaceChanged_.disconnect();
}

void WindowLifecycle::realized() {
    if (surface_) return;
    surface_ = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface_) surfaceChanged_ = glib::connect(surface_, "notify::state", [this](GObject*, GParamSpec*) { queue(); });
}

void WindowLifecycle::queue() {
    if (!idle_) idle_ = g_idle_add(onSettled, this);
}

gboolean WindowLifecycle::onSettled(gpointer data) {
    auto* self = static_cast<WindowLifecycle*>(data);
    // Cleared before settling, so that a change signalled during the application's calls can queue
    // another idle.
    self->idle_ = 0;
    self->settle();
    return G_SOURCE_REMOVE;
}

void WindowLifecycle::settle() {
    // Until the first map, an unmapped window is one not shown yet, not one in the background.
    if (!everMapped_) return;
    auto& application = ui::Application::shared();
    const bool minimized =
        surface_ && GDK_IS_TOPLEVEL(surface_) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface_)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    const bool hidden = !mapped_ || minimized;
    if (hidden != background_) {
        background_ = hidden;
        if (hidden) application.enterBackground();
        else application.enterForeground();
    }
    if (background_) {
        // Forgetting the focus makes the return to the foreground report it again, even if it is
        // the same as before.
        active_.reset();
        return;
    }
    const bool active = gtk_window_is_active(window_);
    if (active_ == active) return;
    active_ = active;
    // Each is a no-op when the state is there already (the launch makes the app active).
    if (active) application.becomeActive();
    else application.resignActive();
}

} // namespace platform::gtk
