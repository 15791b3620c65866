#include "platform/gtk/DesktopServices.hpp"

#include "platform/foundation/Log.hpp"

#include <cstdlib>

namespace platform::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";

bool sessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    // GLib's next place to look, before it would start a bus of its own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    const glib::String socket{g_build_filename(runtime, "bus", nullptr)};
    return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

// A connection of our own for the question, so that no shared one exists
// yet when the answer decides who gets the bus.
glib::Ref<GDBusConnection> privateSessionConnection() {
    const glib::String address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    if (!address) return nullptr;
    return glib::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

bool hasOwner(GDBusConnection* bus, const char* name) {
    const auto reply = glib::adopt(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

} // namespace

DesktopServices::DesktopServices() {
    if (!sessionBusNamed()) {
        missing_ = "no session bus";
    } else if (!(probe_ = privateSessionConnection())) {
        missing_ = "the session bus does not take connections";
    } else if (hasOwner(probe_.get(), kPortal)) {
        pingContext_ = glib::adopt(g_main_context_new());
        g_main_context_push_thread_default(pingContext_.get());
        g_dbus_connection_call(probe_.get(), kPortal, "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Peer", "Ping",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalAnswerMs, nullptr, onPinged,
                               this);
        g_main_context_pop_thread_default(pingContext_.get());
        pinging_ = true;
        return;
    }
    settle();
}

void DesktopServices::onPinged(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<DesktopServices*>(data);
    glib::OwnedError error;
    const auto reply = glib::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    // Any answer, an error included, is an answer: only silence is not.
    if (error.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        self->missing_ = std::string("the portal (") + kPortal + ") does not answer";
    self->pinging_ = false;
}

void DesktopServices::settle(bool beforeToolkit) {
    if (settled_) return;
    settled_ = true;
    while (pinging_) g_main_context_iteration(pingContext_.get(), TRUE);
    if (missing_.empty()) return;
    // Once GTK runs, its settings are read; the app's own connection is then
    // the shared one, made before the address changes and held.
    if (probe_ && !beforeToolkit) bus_ = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress, 1);
    log::output("Desktop services: " + missing_ +
                (bus_ ? "; the web engine runs without the session bus (the app keeps its own connection)."
                      : "; the app runs without the session bus (no one-instance activation)."));
}

DesktopServices::~DesktopServices() {
    while (pinging_) g_main_context_iteration(pingContext_.get(), TRUE);  // its callback must not outlive this
    pingContext_.reset();
    bus_.reset();
    if (probe_) g_dbus_connection_close_sync(probe_.get(), nullptr, nullptr);
}

} // namespace platform::gtk
