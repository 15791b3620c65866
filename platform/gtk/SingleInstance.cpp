#include "platform/gtk/SingleInstance.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::gtk {

SingleInstance::SingleInstance(const std::string& busName) {
    if (!g_application_id_is_valid(busName.c_str())) {
        log::system(log::format("Cannot use %@ as the app's bus name; running without the one-instance rule.", {busName}));
        return;
    }
    application_ = g_application_new(busName.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application_, "activate", G_CALLBACK(activated), this);
}

SingleInstance::~SingleInstance() {
    if (!application_) return;
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

SingleInstance::Claim SingleInstance::claim() {
    if (!application_) return Claim::First;
    GError* error = nullptr;
    if (!g_application_register(application_, nullptr, &error)) {
        log::system(log::format("Cannot register the app on the session bus: %@", {error ? error->message : "unknown"}));
        g_clear_error(&error);
        return Claim::First;
    }
    if (!g_application_get_is_remote(application_)) return Claim::First;
    g_application_activate(application_);  // sent to the first process
    // The call leaves before the process ends (GApplication uses the shared session connection).
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    return Claim::ActivatedTheFirst;
}

void SingleInstance::activated(GApplication*, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->handler_) instance->handler_();
}

} // namespace platform::gtk
