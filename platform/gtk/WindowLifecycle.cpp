#include "platform/gtk/WindowLifecycle.hpp"

#include "platform/ui/Application.hpp"

namespace platform::gtk {

WindowLifecycle::WindowLifecycle(GtkWindow* window) : window_(window) {
    g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
    g_signal_connect(window_, "unmap", G_CALLBACK(onUnmap), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onChanged), this);
    if (gtk_widget_get_realized(GTK_WIDGET(window_))) onRealize(GTK_WIDGET(window_), this);
}

WindowLifecycle::~WindowLifecycle() {
    if (idle_) g_source_remove(idle_);
    g_signal_handlers_disconnect_by_data(window_, this);
    if (surface_) g_signal_handlers_disconnect_by_data(surface_, this);
}

void WindowLifecycle::onRealize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<WindowLifecycle*>(data);
    if (self->surface_) return;
    self->surface_ = gtk_native_get_surface(GTK_NATIVE(widget));
    if (self->surface_) g_signal_connect(self->surface_, "notify::state", G_CALLBACK(onChanged), self);
}

void WindowLifecycle::onMap(GtkWidget*, gpointer data) {
    auto* self = static_cast<WindowLifecycle*>(data);
    self->mapped_ = self->everMapped_ = true;
    self->queue();
}

void WindowLifecycle::onUnmap(GtkWidget*, gpointer data) {
    auto* self = static_cast<WindowLifecycle*>(data);
    self->mapped_ = false;
    self->queue();
}

void WindowLifecycle::onChanged(GObject*, GParamSpec*, gpointer data) { static_cast<WindowLifecycle*>(data)->queue(); }

void WindowLifecycle::queue() {
    if (!idle_) idle_ = g_idle_add(onSettled, this);
}

gboolean WindowLifecycle::onSettled(gpointer data) {
    auto* self = static_cast<WindowLifecycle*>(data);
    self->idle_ = 0;
    self->settle();
    return G_SOURCE_REMOVE;
}

void WindowLifecycle::settle() {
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
