#pragma once

#include "platform/shell/ApplicationMain.hpp"

#include <optional>
#include <string>

namespace platform::gtk {

struct GtkHostOptions {
    bool inspect = false;                   // WebKit's developer extras
    std::optional<std::string> screenshot;  // PNG of the window once loaded, then exit
    bool exitWhenLoaded = false;            // "loaded <ms>" once the start page has loaded, then exit
};

// The application loop on a display: one GTK window of the device profile's
// size, titled "loopview", showing the model (Renderer), with WebKit web
// views (WebKitEngine), the main queue inside GLib's loop, the window's state
// as the app's lifecycle, Ctrl+Left / Ctrl+Right to rotate and Escape for an
// alert's cancel action. Ends with status 0 when the window is closed or on
// SIGINT / SIGTERM; SIGUSR1 sends the app to the background and SIGUSR2
// brings it back, as in the headless host. Without a usable display it says
// so in one line and runs the headless host instead.
class GtkHost : public shell::Host {
public:
    explicit GtkHost(GtkHostOptions options = {}) : options_(std::move(options)) {}
    int run(const std::function<void()>& launch) override;

private:
    GtkHostOptions options_;
};

} // namespace platform::gtk
