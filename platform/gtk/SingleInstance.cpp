/*
 * Registers a GApplication on the session bus and, when another process already holds the name,
 * forwards an activation or a list of URIs to it. The constructor creates the application and
 * connects its signals, claim() registers it and decides, and primary() returns it only after a
 * registration that made this process the owner. An invalid name or a failed registration counts
 * as being first, so the app still starts.
 */
#include "platform/gtk/SingleInstance.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::gtk {

SingleInstance::SingleInstance(const std::string& busName) {
    if (!g_application_id_is_valid(busName.c_str())) {
        log::system(log::format("Cannot use %@ as the app's bus name; running without the one-instance rule.", {busName}));
        return;
    }
    // GApplication refuses g_application_open() without this flag, which claim() needs for handing
    // over items.
    application_ = glib::adopt(g_application_new(busName.c_str(), G_APPLICATION_HANDLES_OPEN));
    // The handlers are looked up when a signal fires, so they may be set after construction; until
    // then a signal does nothing.
    activated_ = glib::connect(application_.get(), "activate", [this](GApplication*) {
        if (handler_) handler_();
    });
    opened_ = glib::connect(application_.get(), "open", [this](GApplication*, GFile** files, gint count, const gchar*) {
        std::vector<std::string> uris;
        for (gint i = 0; i < count; ++i)
            if (const glib::String uri{g_file_get_uri(files[i])}) uris.emplace_back(uri.get());
        if (openHandler_) openHandler_(std::move(uris));
    });
}

GApplication* SingleInstance::primary() const {
    // The order matters: whether an application is remote may be asked only once it is registered.
    if (!application_ || !g_application_get_is_registered(application_.get()) ||
        g_application_get_is_remote(application_.get()))
        return nullptr;
    return application_.get();
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& items) {
    if (!application_) return Claim::First;
    glib::OwnedError error;
    if (!g_application_register(application_.get(), nullptr, error.out())) {
        log::system(log::format("Cannot register the app on the session bus: %@", {error.message("unknown")}));
        return Claim::First;
    }
    if (!g_application_get_is_remote(application_.get())) return Claim::First;
    if (items.empty()) {
        g_application_activate(application_.get());  // sent to the first process
    } else {
        std::vector<glib::Ref<GFile>> files;
        // Borrowed pointers to what files owns, in the array form GApplication takes; files must
        // live until the open call returns.
        std::vector<GFile*> handed;
        for (const auto& item : items) {
            files.push_back(glib::adopt(g_file_new_for_uri(item.c_str())));
            handed.push_back(files.back().get());
        }
        g_application_open(application_.get(), handed.data(), static_cast<gint>(handed.size()), "");
    }
    // The call leaves before the process ends (GApplication uses the shared session connection).
    if (const auto bus = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)))
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return Claim::ActivatedTheFirst;
}

} // namespace platform::gtk
