#pragma once

#include "platform/glib/Ownership.hpp"

#include <gio/gio.h>

#include <string>

namespace platform::gtk {

// A launch must not wait on the desktop's services. Two ways they go
// missing, found before the engine starts:
// - no session bus: GLib would try to start one through dbus-launch for
//   each process of the engine; they are told there is none;
// - a portal (org.freedesktop.portal.Desktop) that holds its name but does
//   not answer: the engine's sandboxed processes ask it for their power
//   profile and real-time limits with D-Bus's 25-second time-out each, so
//   the page would wait for them (and GTK for its settings on Wayland). The
//   engine's processes then get no session bus; on X11 the app keeps its
//   own connection (one instance, and the services' desktop calls, which
//   are asynchronous), on Wayland it goes without.
// The portal is pinged at once and its answer awaited only when the first
// engine process is about to start (settle), so GTK's start-up hides part
// of the wait. One line says what is missing; nothing is said when all is well.
class DesktopServices {
public:
    static constexpr int kPortalAnswerMs = 100;  // a working portal answers a ping in a millisecond or two

    DesktopServices();
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // Before the engine's first process: the ping's answer, or its time-out.
    // `beforeToolkit`: GTK has not started (on Wayland it reads its settings
    // from the portal, so a silent one leaves the whole app without the bus).
    void settle(bool beforeToolkit = false);
    const std::string& missing() const { return missing_; }  // empty: nothing (once settled)

private:
    static void onPinged(GObject* bus, GAsyncResult* result, gpointer self);
    glib::Ref<GDBusConnection> probe_;  // ours alone, for the ping
    glib::Ref<GDBusConnection> bus_;    // the app's shared one, held so that it outlives the change
    glib::Ref<GMainContext> pingContext_;  // the ping's answer comes here, not to the app's loop
    bool pinging_ = false;
    bool settled_ = false;
    std::string missing_;
};

// The address given to the engine's processes instead of the session bus:
// one that fails at once, so nothing tries to start a bus either.
inline constexpr const char* kNoSessionBusAddress = "unix:path=/dev/null/no-session-bus";

} // namespace platform::gtk
