// Notifications reach a stand-in notification server on the test's session
// bus (python3-dbusmock's notification_daemon), and the server's click on a
// button or on the notification itself comes back to the page as the
// "notificationclick" event. Both ways are covered: through GNotification
// (the app's own id registered, its default Library folder) and straight
// through org.freedesktop.Notifications (a Library folder of its own).

#include "e2e/Fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace e2e {
namespace {

using NotificationsE2e = E2eTest;

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

std::string configWithNotifications() {
    std::stringstream file;
    file << std::ifstream(sourceBundlePath() + "/config.json").rdbuf();
    std::string config = file.str();
    config.replace(config.find("\"NativeApi\": \"NativeApi\","), 0, "\"Notifications\": \"Notifications\", ");
    return config;
}

// The stand-in server, owning its name on the bus when this returns.
std::unique_ptr<Child> startServer() {
    auto server = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
        R"({"capabilities": "body actions"})"});
    const bool owned = eventually([] {
        return run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", kServer})
                   .output.find("true") != std::string::npos;
    }, 10s);
    if (!owned) throw std::runtime_error("the stand-in notification server never took its name\n" + server->err().text());
    return server;
}

// What the server does when a person clicks: it emits ActionInvoked.
void emit(const std::string& signal, unsigned serverId, const std::string& text) {
    auto result = run({"gdbus", "call", "--session", "--dest", kServer, "--object-path", kPath, "--method",
                       "org.freedesktop.DBus.Mock.EmitSignal", kServer, signal, "us",
                       "[<uint32 " + std::to_string(serverId) + ">, <'" + text + "'>]"});
    ASSERT_EQ(result.status, 0) << result.output;
}
// A server that knows of activation tokens sends one just before the click.
void invoke(unsigned serverId, const std::string& key) {
    emit("ActivationToken", serverId, "e2e-token");
    emit("ActionInvoked", serverId, key);
}

TEST_F(NotificationsE2e, AShownNotificationsClicksComeBackToThePage) {
    struct Way {
        const char* name;
        bool defaultLibrary;
        std::map<std::string, std::string> environment;
        bool gnotification;  // else straight to the server
    };
    // Where GLib sees a sandbox it sends GNotification's to the portal alone,
    // which this bus has not: the app then goes straight to the server.
    const bool sandboxed = std::filesystem::exists("/.flatpak-info") || std::getenv("SNAP");
    const Way ways[] = {
        {"a Library folder of its own: straight to the server", false, {}, false},
        {"the app's own id, GLib's backend for the server chosen: GNotification", true,
         {{"GNOTIFICATION_BACKEND", "freedesktop"}}, true},
        {"the app's own id, GLib left to choose", true, {}, !sandboxed},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The key the server was given for a button of notification `id`.
        auto key = [&](const std::string& id, const std::string& button) {
            return way.gnotification ? "app.notification::" + id + "." + button : button;
        };
        auto server = startServer();
        App::Options options;
        options.config = configWithNotifications();
        options.defaultLibrary = way.defaultLibrary;
        options.environment = way.environment;
        const std::string buttons = "actions: [{id: 'open', label: 'Open'}, {id: 'rerun', label: 'Run again'}]";
        options.scenario =
            "document.addEventListener('notificationclick', (e) => console.log('e2e: event notificationclick ' +"
            "  JSON.stringify(e.detail)));"
            "window.SCENARIO = { steps: ["
            "  {service: 'Notifications', action: 'show', args: [{id: 'n1', title: 'Build done',"
            "   body: 'All <b>212</b> green', " + buttons + "}]},"
            "  {service: 'Notifications', action: 'show', args: [{id: 'n2', title: 'Second', " + buttons + "}]},"
            "  {service: 'Notifications', action: 'show', args: [{id: 'n3', title: 'Third', " + buttons + "}]},"
            "  {service: 'Notifications', action: 'show', args: [{id: 'n4', title: 'Fourth'}]},"
            "  {service: 'Notifications', action: 'show', args: [{title: ''}]},"
            "  {service: 'Notifications', action: 'withdraw', args: ['n4'], delay: 300}] };";
        App& app = launch(options);
        ASSERT_TRUE(app.waitConsole("result show OK \"n3\"", 10s)) << app.transcript();
        EXPECT_TRUE(app.waitConsole("result show ERROR \"The notification needs a title.\"", 10s)) << app.transcript();

        // The server saw them: title, body as text, both buttons under their keys.
        auto call = server->out().waitFor(" Notify ", 5s);
        ASSERT_TRUE(call) << server->out().text();
        EXPECT_NE(call->find("\"Build done\""), std::string::npos) << *call;
        EXPECT_NE(call->find("All <b>212</b> green"), std::string::npos) << *call;
        EXPECT_NE(call->find("\"" + key("n1", "open") + "\", \"Open\""), std::string::npos) << *call;
        EXPECT_NE(call->find("\"" + key("n1", "rerun") + "\", \"Run again\""), std::string::npos) << *call;
        ASSERT_TRUE(eventually([&] { return server->out().count(" Notify ") == 4; }, 5s)) << server->out().text();
        // The server numbers them from 1, in the order shown: the withdrawn one is closed.
        EXPECT_TRUE(app.waitConsole("result withdraw OK", 10s)) << app.transcript();
        EXPECT_TRUE(server->out().waitFor("CloseNotification 4", 5s)) << server->out().text();

        // A click ends a notification for GLib, so each case clicks another one.
        invoke(1, key("n1", "rerun"));
        EXPECT_TRUE(app.waitConsole("event notificationclick {\"id\":\"n1\",\"action\":\"rerun\"}", 10s))
            << app.transcript();
        invoke(2, "default");
        EXPECT_TRUE(app.waitConsole("event notificationclick {\"id\":\"n2\",\"action\":\"\"}", 10s)) << app.transcript();
        // Another program's notification, or a key of no button of it, is not the page's.
        invoke(7, key("n1", "open"));
        invoke(3, key("n3", "bogus"));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(app.out().count("event notificationclick"), 2u) << app.transcript();

        app.process().terminate();
        app_.reset();
        server->terminate();
    }
}

TEST_F(NotificationsE2e, WithoutAServerShowRejectsAndTheAppGoesOn) {
    App::Options options;
    options.config = configWithNotifications();
    options.scenario = "window.SCENARIO = { steps: [{service: 'Notifications', action: 'show', args: [{title: 'Hi'}]},"
                       "  {service: 'Device', action: 'getInfo'}] };";
    App& app = launch(options);
    EXPECT_TRUE(app.waitConsole("result show ERROR \"The desktop's notification service did not take it: ", 15s))
        << app.transcript();
    EXPECT_TRUE(app.waitConsole("result getInfo OK", 10s)) << app.transcript();
}

} // namespace
} // namespace e2e
