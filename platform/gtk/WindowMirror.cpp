#include "platform/gtk/WindowMirror.hpp"

#include "platform/foundation/Paths.hpp"

#include <functional>
#include <memory>

namespace platform::gtk {
namespace {

// How long the window's size must stay put before it is written: a drag to
// a new size changes it many times a second.
constexpr guint kSettleMs = 500;

gboolean runTask(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void later(std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, kSettleMs, runTask, new std::function<void()>(std::move(task)),
                       [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The first monitor's size: the window is not on one yet when it is restored.
std::optional<ui::Size> screenSize() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
    const auto monitor = glib::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor.get(), &area);
    return ui::Size{static_cast<double>(area.width), static_cast<double>(area.height)};
}

} // namespace

WindowMirror::WindowMirror(GtkWindow* window, const shell::HostOptions& options, bool keepState) : window_(window) {
    ui::DesktopWindow::shared().setDefaultTitle(options.appName);
    if (keepState) {
        const std::string library =
            options.instanceFolder && !options.instanceFolderIsDefault ? *options.instanceFolder : std::string();
        keeper_.emplace(appConfigDirectory(options.appId, library), later);
        restore();
        for (const char* property : {"notify::default-width", "notify::default-height", "notify::maximized"})
            connections_.push_back(glib::connect(window_, property, [this](GObject*, GParamSpec*) { stateChanged(); }));
    }
    connections_.push_back(glib::connect(window_, "notify::fullscreened", [this](GObject*, GParamSpec*) {
        ui::DesktopWindow::shared().windowChangedFullscreen(gtk_window_is_fullscreen(window_));
    }));
    ui::DesktopWindow::shared().attach(this);
}

WindowMirror::~WindowMirror() {
    ui::DesktopWindow::shared().attach(nullptr);
    connections_.clear();
    // Then the keeper writes what is unwritten as it goes.
}

void WindowMirror::restore() {
    const auto& saved = keeper_->saved();
    const auto screen = screenSize();
    if (!saved || !screen) return;
    const auto restore = ui::windowRestoreFor(*saved, *screen);
    if (restore.size)
        gtk_window_set_default_size(window_, static_cast<int>(restore.size->width), static_cast<int>(restore.size->height));
    if (restore.maximized) gtk_window_maximize(window_);
}

void WindowMirror::stateChanged() {
    // Full screen says nothing of the size to come back to.
    if (gtk_window_is_fullscreen(window_)) return;
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    keeper_->changed({width, height, gtk_window_is_maximized(window_) != FALSE});
}

void WindowMirror::showTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void WindowMirror::showFullscreen(bool fullscreen) {
    if (fullscreen) gtk_window_fullscreen(window_);
    else gtk_window_unfullscreen(window_);
}

void WindowMirror::close() { gtk_window_close(window_); }

} // namespace platform::gtk
