/*
 * Keeps the one Desktop of the process in a function-local static that starts out headless, so
 * current() has an object to return before a host installs its own.
 */
#include "platform/services/Desktop.hpp"

#include "platform/foundation/Log.hpp"

#include <gio/gio.h>

namespace platform::services {
namespace {

std::unique_ptr<Desktop>& slot() {
    static std::unique_ptr<Desktop> desktop = std::make_unique<HeadlessDesktop>();
    return desktop;
}

} // namespace

Desktop& Desktop::current() { return *slot(); }

void Desktop::install(std::unique_ptr<Desktop> desktop) {
    // Copied out before the swap, because the assignment below destroys the old desktop together
    // with its id.
    const std::string appId = slot() ? slot()->appId() : std::string();
    slot() = desktop ? std::move(desktop) : std::make_unique<HeadlessDesktop>();
    slot()->setAppId(appId);
}

std::optional<Error> HeadlessDesktop::openExternally(const std::string&) {
    return Error("loopview.services", 1, "There is no desktop to open links on (running headless).");
}

NetworkStatus HeadlessDesktop::networkStatus() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    NetworkStatus status;
    status.connected = monitor && g_network_monitor_get_network_available(monitor);
    // GLib's monitor is asked only whether a network is there, which gives no kind while
    // connected.
    status.kind = status.connected ? "unknown" : "none";
    return status;
}

void HeadlessDesktop::beep() { log::output("beep"); }

} // namespace platform::services
