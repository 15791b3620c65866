/*
 * Delays a web view's load until the view is mapped or the main loop runs idle, whichever comes
 * first. A parked load waits behind both a map handler and a low-priority idle, and whichever
 * fires disarms the other, so the load runs once.
 */
#include "platform/gtk/LoadWhenShown.hpp"

namespace platform::gtk {
namespace {

bool anyWindowOnScreen() {
    GListModel* windows = gtk_window_get_toplevels();
    const guint count = g_list_model_get_n_items(windows);
    for (guint i = 0; i < count; ++i) {
        // g_list_model_get_item returns a new reference, which adopt takes over and releases on
        // each pass.
        const auto window = glib::adopt(static_cast<GtkWidget*>(g_list_model_get_item(windows, i)));
        if (gtk_widget_get_mapped(window.get())) return true;
    }
    return false;
}

} // namespace

void LoadWhenShown::start(std::function<void()> load) {
    cancel();
    if (gtk_widget_get_mapped(view_) || !anyWindowOnScreen()) {
        load();
        return;
    }
    pending_ = std::move(load);
    mapped_ = glib::connect(view_, "map", [this](GtkWidget*) { runPending(); });
    // After the renderer's pass (G_PRIORITY_HIGH_IDLE) and the frame's drawing.
    idle_ = g_idle_add_full(G_PRIORITY_LOW, onIdle, this, nullptr);
}

void LoadWhenShown::cancel() {
    mapped_.disconnect();
    if (idle_) g_source_remove(idle_);
    idle_ = 0;
    pending_ = {};
}

void LoadWhenShown::runPending() {
    // Taken out before cancel empties pending_; the load runs last, with nothing armed, so it may
    // call start again.
    auto load = std::move(pending_);
    cancel();
    if (load) load();
}

gboolean LoadWhenShown::onIdle(gpointer data) {
    auto* self = static_cast<LoadWhenShown*>(data);
    self->idle_ = 0;  // removed by returning G_SOURCE_REMOVE
    self->runPending();
    return G_SOURCE_REMOVE;
}

} // namespace platform::gtk
