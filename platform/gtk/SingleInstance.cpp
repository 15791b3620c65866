#include "platform/gtk/SingleInstance.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::gtk {

SingleInstance::SingleInstance(const std::string& busName) {
    if (!g_application_id_is_valid(busName.c_str())) {
        log::system(log::format("Cannot use %@ as the app's bus name; running without the one-instance rule.", {busName}));
        return;
    }
    application_ = glib::adopt(g_application_new(busName.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    activated_ = glib::connect(application_.get(), "activate", [this](GApplication*) {
        if (handler_) handler_();
    });
}

SingleInstance::Claim SingleInstance::claim() {
    if (!application_) return Claim::First;
    glib::OwnedError error;
    if (!g_application_register(application_.get(), nullptr, error.out())) {
        log::system(log::format("Cannot register the app on the session bus: %@", {error.message("unknown")}));
        return Claim::First;
    }
    if (!g_application_get_is_remote(application_.get())) return Claim::First;
    g_application_activate(application_.get());  // sent to the first process
    // The call leaves before the process ends (GApplication uses the shared session connection).
    if (const auto bus = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)))
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return Claim::ActivatedTheFirst;
}

} // namespace platform::gtk
