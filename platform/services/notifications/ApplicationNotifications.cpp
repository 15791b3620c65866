/*
 * Shows notifications as GNotifications of a GApplication and turns clicks on them back into
 * activations. The constructor adds one action with a text parameter to the application, and
 * show() attaches it to the notification and its buttons with a target built from their ids. When
 * the desktop invokes the action, onAction() splits the target and hands the parts to
 * reportActivation(), which drops what remember() has not recorded. reachTheDesktop() needs no
 * instance and uses the application for its bus connection.
 */
#include "platform/services/notifications/ApplicationNotifications.hpp"

#include <cstdlib>
#include <string>

namespace platform::services {

// Takes a reference of its own on the application and owns the one g_simple_action_new() returns;
// the destructor gives both back.
ApplicationNotifications::ApplicationNotifications(GApplication* application)
    : application_(G_APPLICATION(g_object_ref(application))),
      action_(g_simple_action_new(kActionName, G_VARIANT_TYPE_STRING)) {
    g_signal_connect(action_, "activate", G_CALLBACK(onAction), this);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_));
}

ApplicationNotifications::~ApplicationNotifications() {
    // The application can outlive this object, and its action map holds a reference to the action.
    // Removing the action and disconnecting the handler keeps onAction() from running with a
    // dangling `self`.
    g_action_map_remove_action(G_ACTION_MAP(application_), kActionName);
    g_signal_handlers_disconnect_by_data(action_, this);
    g_object_unref(action_);
    g_object_unref(application_);
}

bool ApplicationNotifications::reachTheDesktop(GApplication* application) {
    if (const char* chosen = std::getenv("GNOTIFICATION_BACKEND"); chosen && *chosen) return true;
    const char* portals = std::getenv("GIO_USE_PORTALS");
    // SNAP counts when it is set at all, even to nothing; GIO_USE_PORTALS counts only as exactly
    // "1".
    const bool sandboxed = g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || std::getenv("SNAP") ||
                           (portals && std::string(portals) == "1");
    if (!sandboxed) return true;
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus) return false;
    // The bus itself answers this at once; the limit is for a bus that hangs.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
    // An error and a timeout both read as "no portal".
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

void ApplicationNotifications::show(const NotificationContent& content, Shown done) {
    const std::string detailed = std::string("app.") + kActionName;
    GNotification* notification = g_notification_new(content.title.c_str());
    if (!content.body.empty()) g_notification_set_body(notification, content.body.c_str());
    if (!content.icon.empty()) {
        GIcon* icon = g_themed_icon_new(content.icon.c_str());
        g_notification_set_icon(notification, icon);
        g_object_unref(icon);
    }
    g_notification_set_default_action_and_target(notification, detailed.c_str(), "s", content.id.c_str());
    for (const auto& button : content.buttons) {
        // For the notification "mail-1" with a button "reply", the notification's own target is
        // "mail-1" and the button's is "mail-1.reply".
        const std::string target = content.id + "." + button.id;
        g_notification_add_button_with_target(notification, button.label.c_str(), detailed.c_str(), "s", target.c_str());
    }
    // GLib gives no answer of the desktop's: handed over is shown.
    g_application_send_notification(application_, content.id.c_str(), notification);
    g_object_unref(notification);
    remember(content);
    done(std::nullopt);
}

void ApplicationNotifications::withdraw(const std::string& id) {
    // Forgotten first, so a click still on its way is dropped by reportActivation().
    forget(id);
    g_application_withdraw_notification(application_, id.c_str());
}

void ApplicationNotifications::onAction(GSimpleAction*, GVariant* parameter, gpointer self) {
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
    const std::string target = g_variant_get_string(parameter, nullptr);
    // Ids hold no dot, so the first one is the separator. "mail-1.reply" gives "mail-1" and
    // "reply"; "mail-1" has no dot, so substr() takes the whole text and the action stays empty.
    // "mail-1." is dropped, as its empty action would pass for a click on the notification itself.
    const auto dot = target.find('.');
    const std::string id = target.substr(0, dot);
    const std::string action = dot == std::string::npos ? "" : target.substr(dot + 1);
    if (dot != std::string::npos && action.empty()) return;
    static_cast<ApplicationNotifications*>(self)->reportActivation(id, action);
}

} // namespace platform::services
