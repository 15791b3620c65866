#pragma once

#include "platform/shell/Host.hpp"

namespace platform::gtk {

// The application loop on a display: one GTK window of the device profile's
// size, titled with the app's name and known to the desktop by its id and
// icon (WindowIdentity.hpp), one per app and Library folder
// (SingleInstance.hpp), showing the model (Renderer), with WebKit web
// views (WebKitEngine), the main queue inside GLib's loop, the window's state
// as the app's lifecycle, Ctrl+Left / Ctrl+Right to rotate and Escape for an
// alert's cancel action. Ends with status 0 when the window is closed or on
// SIGINT / SIGTERM; SIGUSR1 sends the app to the background and SIGUSR2
// brings it back, as in the headless host. Without a usable display it says
// so in one line and runs the headless host instead.
// Made by makeHost (MakeHost.cpp).
class GtkHost : public shell::Host {
public:
    explicit GtkHost(shell::HostOptions options = {}) : options_(std::move(options)) {}
    int run(const std::function<void()>& launch) override;

private:
    shell::HostOptions options_;
};

} // namespace platform::gtk
