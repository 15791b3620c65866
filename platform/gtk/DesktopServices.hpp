#pragma once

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
//   the page would wait for them. The engine's processes then get no
//   session bus; the app keeps its own connection (one instance, and the
//   services' desktop calls, which are asynchronous).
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
    void settle();
    const std::string& missing() const { return missing_; }  // empty: nothing (once settled)

private:
    static void onPinged(GObject* bus, GAsyncResult* result, gpointer self);
    void giveEngineNoBus();

    GDBusConnection* bus_ = nullptr;  // held so that the app's connection outlives the change
    GMainContext* pingContext_ = nullptr;  // the ping's answer comes here, not to the app's loop
    bool pinging_ = false;
    bool settled_ = false;
    std::string missing_;
};

// The address given to the engine's processes instead of the session bus:
// one that fails at once, so nothing tries to start a bus either.
inline constexpr const char* kNoSessionBusAddress = "unix:path=/dev/null/no-session-bus";

} // namespace platform::gtk
