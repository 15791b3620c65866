/*
 * Carries out the services' desktop requests with GDK, GIO and D-Bus, on behalf of one window.
 * Clipboard, link launching and the bell go through that window's display, while the badge and the
 * connection kind use the session and system buses and make do without them. Pasting answers
 * through a callback; the network query and the bus calls for the badge block their caller.
 * Network watching keeps the last status seen and compares each new one with it.
 */
#include "platform/gtk/GtkDesktop.hpp"

#include "platform/gtk/ClipboardText.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/DesktopWindow.hpp"

#include <memory>
#include <string>

namespace platform::gtk {
namespace {

constexpr const char* kLauncherEntryPath = "/org/loopview/LauncherEntry";
// The query to NetworkManager is synchronous, so this bounds how long its caller waits for the
// reply.
constexpr int kBusTimeoutMs = 500;

// NetworkManager's name for the primary connection's type, or "" without it.
std::string primaryConnectionType() {
    const auto bus = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
    if (!bus) return {};
    const auto reply = glib::adopt(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.NetworkManager", "PrimaryConnectionType"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, nullptr));
    if (!reply) return {};
    // Properties.Get wraps its result in a variant. Unpacking "(v)" yields a new reference, which
    // is adopted so that it is released, and the type is checked because only a string may be read
    // as one.
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    const auto inner = glib::adopt(value);
    return inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner.get(), nullptr)
                                                                              : "";
}

// Types not listed, and the empty string that stands for no answer from NetworkManager, become
// "unknown", so a connected machine still reports a kind.
std::string kindOf(const std::string& type) {
    if (type == "802-3-ethernet") return "ethernet";
    if (type == "802-11-wireless") return "wifi";
    if (type == "gsm" || type == "cdma" || type == "bluetooth") return "cellular";
    return "unknown";
}

} // namespace

GtkDesktop::GtkDesktop(GtkWindow* window, std::function<std::string()> appId)
    : window_(glib::retain(window)), appId_(std::move(appId)) {}

GtkDesktop::~GtkDesktop() = default;

void GtkDesktop::copyText(const std::string& text) {
    // Not gdk_clipboard_set_text: its transfer of a large text can hang the
    // main loop (ClipboardText.hpp).
    const auto content = glib::adopt(newClipboardTextProvider(text));
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window_.get())), content.get());
}

void GtkDesktop::pasteText(std::function<void(std::optional<std::string>)> done) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_.get()));
    // The callback captures done but not this object, so a read that finishes late does not touch
    // a destroyed GtkDesktop. A failed read passes nullopt.
    const auto ready = glib::whenReady([done = std::move(done)](GObject* source, GAsyncResult* result) {
        const glib::String text{gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)};
        std::optional<std::string> value;
        if (text) value = std::string(text.get());
        done(std::move(value));
    });
    gdk_clipboard_read_text_async(clipboard, nullptr, ready.callback, ready.data);
}

std::optional<Error> GtkDesktop::openExternally(const std::string& uri) {
    glib::OwnedError error;
    const auto context =
        glib::adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_.get()))));
    if (g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), error.out()))
        return std::nullopt;
    // GIO may fail without the error being set, hence the fallback text.
    return Error("loopview.services", 2,
                 "The desktop could not open the link: " +
                     (error ? std::string(error->message) : std::string("no application for it")));
}

// No count and a count of zero differ: 3 gives the prefix "(3) " and 0 gives "(0) ", both with
// count-visible true, while nullopt clears the prefix and sends count 0 with count-visible false.
void GtkDesktop::setBadge(std::optional<std::int64_t> count) {
    // The title shows it on every desktop, docks or not, before the page's title.
    ui::DesktopWindow::shared().setTitlePrefix(count ? "(" + std::to_string(*count) + ") " : std::string());

    const auto bus = glib::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return;  // no session bus: the title alone carries it
    const std::string app = "application://" + (appId_ ? appId_() : std::string()) + ".desktop";
    // The builder is consumed when the signal's arguments are made below, so it needs no clearing
    // of its own.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    glib::OwnedError error;
    if (!g_dbus_connection_emit_signal(bus.get(), nullptr, kLauncherEntryPath, "com.canonical.Unity.LauncherEntry",
                                       "Update", g_variant_new("(sa{sv})", app.c_str(), &properties), error.out()))
        log::system("Cannot show the badge on the launcher entry: " + error.message());
    // Emitting only queues the signal; this waits until it has been written to the bus.
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

services::NetworkStatus GtkDesktop::networkStatus() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    services::NetworkStatus status;
    status.connected = g_network_monitor_get_network_available(monitor);
    // Offline, the kind is "none" and the system bus is not asked at all.
    status.kind = status.connected ? kindOf(primaryConnectionType()) : "none";
    return status;
}

void GtkDesktop::watchNetwork(std::function<void(const services::NetworkStatus&)> changed) {
    // A new watcher replaces the earlier one, while the signal is connected just once. The present
    // status becomes the baseline and is not reported, so a caller that wants it must ask
    // networkStatus.
    networkWatcher_ = std::move(changed);
    lastStatus_ = networkStatus();
    if (!networkChanged_)
        networkChanged_ = glib::connect(g_network_monitor_get_default(), "network-changed",
                                        [this](GNetworkMonitor*, gboolean) { onNetworkChanged(); });
}

void GtkDesktop::onNetworkChanged() {
    const auto status = networkStatus();
    // GLib reports every route change; the page hears only real changes.
    if (status == lastStatus_ || !networkWatcher_) return;
    // Stored before the call, so that a change handled during the callback is compared with the
    // status just reported.
    lastStatus_ = status;
    networkWatcher_(status);
}

void GtkDesktop::beep() { gdk_display_beep(gtk_widget_get_display(GTK_WIDGET(window_.get()))); }

} // namespace platform::gtk
