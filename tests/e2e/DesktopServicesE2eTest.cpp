// A launch without the desktop's services does not wait for them: no
// session bus, or a portal that holds its name and never answers (D-Bus
// would wait 25 s a call). One line says what is missing. How long such a
// launch takes against a normal one: bench/launch/desktop-services.

#include "e2e/Fixture.hpp"

#include <csignal>

namespace e2e {
namespace {

using DesktopServicesE2e = E2eTest;

constexpr const char* kSilentPortal = R"PY(
import os, signal
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.freedesktop.portal.Desktop", 4)), None, 0, -1, None)
print("ready", flush=True)
os.kill(os.getpid(), signal.SIGSTOP)
)PY";

TEST_F(DesktopServicesE2e, ANormalLaunchSaysNothingOfThem) {
    App& app = launch(std::string());
    EXPECT_EQ(app.out().count("Desktop services:"), 0u) << app.transcript();
}

TEST_F(DesktopServicesE2e, NoSessionBusIsSaidAndNotWaitedFor) {
    App::Options options;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    App& app = launch(options);  // the page loads (well inside the fixture's limit)
    EXPECT_TRUE(app.out().waitFor("Desktop services: the session bus does not take connections", 1s)) << app.transcript();
    EXPECT_EQ(app.out().count("Desktop services:"), 1u) << app.transcript();
}

TEST_F(DesktopServicesE2e, APortalThatNeverAnswersIsSaidAndNotWaitedFor) {
    Child portal({"/usr/bin/python3", "-c", kSilentPortal});
    ASSERT_TRUE(portal.out().waitFor("ready", 10s)) << portal.err().text();
    App& app = launch(openScenario("guest.html", "{}"));
    EXPECT_TRUE(app.out().waitFor("Desktop services: the portal (org.freedesktop.portal.Desktop) does not answer", 1s))
        << app.transcript();
    // The window works as usual: its web window opens and closes.
    waitForWindow(app, kGuestColour);
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(app.waitConsole("event onWebviewNativeClose", 10s)) << app.transcript();
    app.process().terminate();
    kill(portal.pid(), SIGKILL);  // stopped: only SIGKILL ends it
    portal.wait(5s);
}

} // namespace
} // namespace e2e
