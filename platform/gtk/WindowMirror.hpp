#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/shell/Host.hpp"
#include "platform/ui/DesktopWindow.hpp"
#include "platform/ui/WindowState.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <vector>

namespace platform::gtk {

// The main window's side of ui::DesktopWindow: the page's title and full
// screen put on the window, the window's own full-screen changes told back,
// a close asked of it as its close button would. With `keepState` (the
// desktop profile) also its size and maximised state, restored before it is
// first shown (when they fit the screen) and kept in the app's settings
// folder as they change and when this goes (the app's end).
class WindowMirror : public ui::DesktopWindow::Mirror {
public:
    WindowMirror(GtkWindow* window, const shell::HostOptions& options, bool keepState);
    ~WindowMirror() override;
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    void showTitle(const std::string& title) override;
    void showFullscreen(bool fullscreen) override;
    void close() override;

private:
    void restore();
    void stateChanged();

    GtkWindow* window_;
    std::optional<ui::WindowStateKeeper> keeper_;
    std::vector<glib::Connection> connections_;
};

} // namespace platform::gtk
