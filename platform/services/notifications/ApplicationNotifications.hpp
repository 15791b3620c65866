#pragma once

#include "platform/services/notifications/NotificationBackend.hpp"

#include <gio/gio.h>

namespace platform::services {

// Notifications through the app's registered GApplication (GNotification):
// GLib hands them to the desktop's portal, to GNOME Shell or to
// org.freedesktop.Notifications, whichever this session has, under the app's
// id, so the desktop shows them as the app's. A click arrives as the
// application action "app.notification" with "<id>" or "<id>.<button id>"
// as its target (both are letters, digits and "-", so the text passes every
// backend's action names as it is). Only for a GApplication registered under
// the app's own id and not remote (the host checks).
class ApplicationNotifications : public NotificationBackend {
public:
    explicit ApplicationNotifications(GApplication* application);
    ~ApplicationNotifications() override;
    ApplicationNotifications(const ApplicationNotifications&) = delete;
    ApplicationNotifications& operator=(const ApplicationNotifications&) = delete;

    void show(const NotificationContent& content, Shown done) override;
    void withdraw(const std::string& id) override;

    static constexpr const char* kActionName = "notification";

    // Whether GNotification reaches the desktop from `application` (registered):
    // in a sandbox (a Flatpak's or Snap's, or GIO_USE_PORTALS=1) GLib hands
    // notifications to the portal alone, which must run then; elsewhere GLib
    // finds GNOME Shell or the notification server itself. A backend chosen
    // with GNOTIFICATION_BACKEND, GLib's own setting, is taken as given.
    static bool reachTheDesktop(GApplication* application);

private:
    static void onAction(GSimpleAction* action, GVariant* parameter, gpointer self);

    GApplication* application_;
    GSimpleAction* action_;
};

} // namespace platform::services
