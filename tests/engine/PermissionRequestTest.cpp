// The engine's permission requests as this WebKit raises them: each kind is
// denied while the view has no policy (the web window, the in-app browser)
// and allowed when its policy grants that kind, with one line per decision;
// a page's permission query is told the same. Scripts the engine runs count
// as a user gesture, which notifications, the clipboard and pointer lock need.
//
// Not raised here, so not in the table: storage access (this WebKit lets a
// frame of another site have its storage without asking while tracking
// prevention is off, as it is in the app, and refuses without asking when
// on), media keys (this build has no navigator.requestMediaKeySystemAccess)
// and device info (enumerateDevices answers without a request).

#include "engine/EngineFixture.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/web/EnginePermissions.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using platform::web::PermissionKind;

// Each script starts one request and leaves "allowed" or "denied" (or what
// went wrong) in window.answer.
struct KindCase {
    const char* name;
    std::vector<PermissionKind> kinds;
    const char* script;
};

const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases = {
        // Allowed, the position is still unknown without a location service:
        // the code tells a refusal (1) from that (2).
        {"geolocation", {PermissionKind::Geolocation},
         "navigator.geolocation.getCurrentPosition(() => answer('allowed'),"
         " (e) => answer(e.code === 1 ? 'denied' : 'allowed'))"},
        {"camera", {PermissionKind::Camera}, "settle(navigator.mediaDevices.getUserMedia({video: true}))"},
        {"microphone", {PermissionKind::Microphone}, "settle(navigator.mediaDevices.getUserMedia({audio: true}))"},
        {"camera and microphone", {PermissionKind::Camera, PermissionKind::Microphone},
         "settle(navigator.mediaDevices.getUserMedia({video: true, audio: true}))"},
        {"notifications", {PermissionKind::Notifications},
         "Notification.requestPermission().then((p) => answer(p === 'granted' ? 'allowed' : 'denied'))"},
        {"clipboard", {PermissionKind::Clipboard}, "settle(navigator.clipboard.readText())"},
        {"pointerLock", {PermissionKind::PointerLock}, "settle(document.body.requestPointerLock())"},
    };
    return cases;
}

constexpr const char* kPage =
    "<!doctype html><body style='height: 200px'><script>"
    "window.answer = (text) => { window.answered = String(text); };"
    "window.settle = (promise) => promise.then(() => answer('allowed'),"
    " (e) => answer(e.name === 'NotAllowedError' || e.name === 'WrongDocumentError' ? 'denied' : e.name + ': ' + e.message));"
    "</script></body>";

class PermissionRequestTest : public engine::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        GtkWidget* widget = platform::gtk::WebKitEngine::widgetFor(*view_);
        ASSERT_TRUE(widget);
        prepare(*view_);
        // Pointer lock wants the view in a focused window.
        window_ = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
        gtk_window_set_child(GTK_WINDOW(window_), widget);
        gtk_window_present(GTK_WINDOW(window_));
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window_); }, 10s));
    }
    static void prepare(platform::web::WebView& view) {
        GtkWidget* widget = platform::gtk::WebKitEngine::widgetFor(view);
        // This machine has no camera or microphone: WebKit's stand-ins.
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget)), TRUE);
    }
    void TearDown() override {
        // The engine keeps its own reference to the widget.
        gtk_window_set_child(GTK_WINDOW(window_), nullptr);
        gtk_window_destroy(GTK_WINDOW(window_));
        EngineFixture::TearDown();
    }

    // A fresh page (WebKit remembers some answers for a document), the
    // request, its answer.
    std::string ask(const engine::ScriptedServer& server, const KindCase& c) {
        load(server.url(std::string("/?") + c.name));
        evaluate(std::string(c.script) + "; 0");
        std::string answered;
        runUntil([&] {
            answered = evaluate("window.answered === undefined ? null : window.answered");
            return answered != "null";
        }, 10s);
        return answered;
    }
    std::string query(const char* name) {
        evaluate(std::string("navigator.permissions.query({name: '") + name +
                 "'}).then((s) => { window.state = s.state; }, (e) => { window.state = e.name; }); 0");
        std::string state;
        runUntil([&] {
            state = evaluate("window.state === undefined ? null : window.state");
            return state != "null";
        }, 10s);
        return state;
    }

    GtkWidget* window_ = nullptr;
};

engine::Reply pageReply(const engine::SeenRequest&, int) {
    return engine::answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store", kPage);
}

TEST_F(PermissionRequestTest, EveryKindIsDeniedWithoutAPolicyAndAllowedWhenGranted) {
    engine::ScriptedServer server(pageReply);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    platform::log::Capture capture;

    // Refused first: WebKit keeps some grants for the origin once made.
    for (const auto& c : kindCases()) {
        capture.clear();
        EXPECT_EQ(ask(server, c), "\"denied\"") << c.name;
        EXPECT_EQ(capture.systemLines(), std::vector<std::string>{"Permission " + std::string(c.name) + " asked by " +
                                                                  origin + ": denied"})
            << c.name;
    }
    for (const auto& c : kindCases()) {
        // Exactly the kinds the script asks for: a request the engine named
        // otherwise would stay denied.
        platform::web::EnginePermissions granted;
        for (auto kind : c.kinds) granted.set(kind, true);
        view_->setPermissionPolicy(
            [granted](const platform::web::PermissionRequest& request) { return granted.allowsAll(request.kinds); });
        capture.clear();
        EXPECT_EQ(ask(server, c), "\"allowed\"") << c.name;
        EXPECT_EQ(capture.systemLines(), std::vector<std::string>{"Permission " + std::string(c.name) + " asked by " +
                                                                  origin + ": allowed"})
            << c.name;
    }
}

TEST_F(PermissionRequestTest, AGrantToOneViewIsNoGrantToAnotherOfTheSameOrigin) {
    // The main web view and the web window can show the same origin: what
    // the one is granted, WebKit must still ask about for the other.
    engine::ScriptedServer server(pageReply);
    view_->setPermissionPolicy([](const platform::web::PermissionRequest&) { return true; });
    const std::vector<KindCase> cases(kindCases().begin(), kindCases().begin() + 4);  // no gesture, no focus needed
    for (const auto& c : cases) EXPECT_EQ(ask(server, c), "\"allowed\"") << c.name;

    // In the window in its place: WebKit holds the requests of a page not shown.
    auto granted = std::exchange(view_, platform::web::WebView::create());
    view_->setNavigationDelegate(recorder_);
    prepare(*view_);
    gtk_window_set_child(GTK_WINDOW(window_), platform::gtk::WebKitEngine::widgetFor(*view_));
    platform::log::Capture capture;
    for (const auto& c : cases) EXPECT_EQ(ask(server, c), "\"denied\"") << c.name;
    EXPECT_EQ(capture.systemLines().size(), cases.size());
}

TEST_F(PermissionRequestTest, APagesQueryIsToldWhatARequestWouldGet) {
    // WebKit remembers grants beyond a view (and answers some queries, the
    // camera's among them, from what it remembers): each round asks about
    // geolocation from an origin of its own, which no other case uses
    // (localhost, on a port no other server holds while this case runs).
    engine::ScriptedServer refusing(pageReply);
    engine::ScriptedServer granting(pageReply);
    auto origin = [](const engine::ScriptedServer& server) {
        return "http://localhost:" + std::to_string(server.port()) + "/";
    };
    platform::log::Capture capture;

    load(origin(refusing));
    // WebKit tells a page "prompt" for what is refused until the page has
    // asked and been refused (a page learns nothing of the user by it).
    EXPECT_EQ(query("geolocation"), "\"prompt\"");

    view_->setPermissionPolicy([](const platform::web::PermissionRequest& request) {
        return request.kinds == std::vector<PermissionKind>{PermissionKind::Geolocation};
    });
    load(origin(granting));
    EXPECT_EQ(query("geolocation"), "\"granted\"");
    EXPECT_EQ(capture.systemLines(), std::vector<std::string>{});
}

} // namespace
