#include "platform/gtk/GtkDesktop.hpp"

#include "platform/gtk/ClipboardText.hpp"

#include "platform/foundation/Log.hpp"

#include <memory>
#include <string>

namespace platform::gtk {
namespace {

constexpr const char* kLauncherEntryPath = "/org/loopview/LauncherEntry";
constexpr int kBusTimeoutMs = 500;

// NetworkManager's name for the primary connection's type, or "" without it.
std::string primaryConnectionType() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return {};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.NetworkManager", "PrimaryConnectionType"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return {};
    }
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::string type = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
    if (inner) g_variant_unref(inner);
    g_variant_unref(reply);
    return type;
}

std::string kindOf(const std::string& type) {
    if (type == "802-3-ethernet") return "ethernet";
    if (type == "802-11-wireless") return "wifi";
    if (type == "gsm" || type == "cdma" || type == "bluetooth") return "cellular";
    return "unknown";
}

void onTextRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
        static_cast<std::function<void(std::optional<std::string>)>*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    g_clear_error(&error);
    std::optional<std::string> value;
    if (text) value = std::string(text);
    g_free(text);
    (*done)(std::move(value));
}

} // namespace

GtkDesktop::GtkDesktop(GtkWindow* window, std::function<std::string()> appId)
    : window_(window), appId_(std::move(appId)) {
    g_object_ref(window_);
}

GtkDesktop::~GtkDesktop() {
    if (networkHandler_) g_signal_handler_disconnect(g_network_monitor_get_default(), networkHandler_);
    g_object_unref(window_);
}

void GtkDesktop::copyText(const std::string& text) {
    // Not gdk_clipboard_set_text: its transfer of a large text can hang the
    // main loop (ClipboardText.hpp).
    GdkContentProvider* content = newClipboardTextProvider(text);
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(window_)), content);
    g_object_unref(content);
}

void GtkDesktop::pasteText(std::function<void(std::optional<std::string>)> done) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_));
    gdk_clipboard_read_text_async(clipboard, nullptr, onTextRead,
                                  new std::function<void(std::optional<std::string>)>(std::move(done)));
}

std::optional<Error> GtkDesktop::openExternally(const std::string& uri) {
    GError* error = nullptr;
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_)));
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
    g_object_unref(context);
    if (launched) return std::nullopt;
    Error failure("loopview.services", 2,
                  std::string("The desktop could not open the link: ") + (error ? error->message : "no application for it"));
    g_clear_error(&error);
    return failure;
}

void GtkDesktop::setBadge(std::optional<std::int64_t> count) {
    // The title shows it on every desktop, docks or not.
    if (!badged_) baseTitle_ = gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "";
    badged_ = count.has_value();
    const std::string title = count ? "(" + std::to_string(*count) + ") " + baseTitle_ : baseTitle_;
    gtk_window_set_title(window_, title.c_str());

    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;  // no session bus: the title alone carries it
    const std::string app = "application://" + (appId_ ? appId_() : std::string()) + ".desktop";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(bus, nullptr, kLauncherEntryPath, "com.canonical.Unity.LauncherEntry", "Update",
                                       g_variant_new("(sa{sv})", app.c_str(), &properties), &error)) {
        log::system(std::string("Cannot show the badge on the launcher entry: ") + error->message);
        g_clear_error(&error);
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

services::NetworkStatus GtkDesktop::networkStatus() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    services::NetworkStatus status;
    status.connected = g_network_monitor_get_network_available(monitor);
    status.kind = status.connected ? kindOf(primaryConnectionType()) : "none";
    return status;
}

void GtkDesktop::watchNetwork(std::function<void(const services::NetworkStatus&)> changed) {
    networkWatcher_ = std::move(changed);
    lastStatus_ = networkStatus();
    if (!networkHandler_)
        networkHandler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(onNetworkChanged), this);
}

void GtkDesktop::onNetworkChanged(GNetworkMonitor*, gboolean, gpointer self) {
    auto* desktop = static_cast<GtkDesktop*>(self);
    const auto status = desktop->networkStatus();
    // GLib reports every route change; the page hears only real changes.
    if (status == desktop->lastStatus_ || !desktop->networkWatcher_) return;
    desktop->lastStatus_ = status;
    desktop->networkWatcher_(status);
}

void GtkDesktop::beep() { gdk_display_beep(gtk_widget_get_display(GTK_WIDGET(window_))); }

} // namespace platform::gtk
