#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/services/Desktop.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform::gtk {

// The desktop's own facilities for the ready-made plug-ins: GDK's clipboard
// (X11 and Wayland alike), GIO's default-application launcher, the launcher
// entry count that docks and panels read from the session bus
// (com.canonical.Unity.LauncherEntry) plus a "(N) " prefix on the window's
// title, GLib's network monitor with NetworkManager's primary connection type
// for the kind, and the display's bell.
class GtkDesktop : public services::Desktop {
public:
    // `appId` answers the app's id when the badge needs it (the configuration
    // is read after the host starts).
    GtkDesktop(GtkWindow* window, std::function<std::string()> appId);
    ~GtkDesktop() override;

    void copyText(const std::string& text) override;
    void pasteText(std::function<void(std::optional<std::string>)> done) override;
    std::optional<Error> openExternally(const std::string& uri) override;
    void setBadge(std::optional<std::int64_t> count) override;
    services::NetworkStatus networkStatus() override;
    void watchNetwork(std::function<void(const services::NetworkStatus&)> changed) override;
    void beep() override;

private:
    void onNetworkChanged();

    glib::Ref<GtkWindow> window_;
    std::function<std::string()> appId_;
    std::function<void(const services::NetworkStatus&)> networkWatcher_;
    services::NetworkStatus lastStatus_;
    glib::Connection networkChanged_;  // declared last: it goes first
};

} // namespace platform::gtk
