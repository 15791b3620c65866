// The engine's permission requests in the app: the main web view's pages get
// what config.json's permissions.engine grants, nothing by default, and the
// web window and the in-app browser never get what the main view is granted.
// Geolocation and getUserMedia stand for the kinds (the engine test goes
// through each). Granted, the position is still unknown here, with no
// location service, and the error's code tells that (2) from a refusal (1).
// Without a camera or microphone the engine refuses getUserMedia before any
// decision: those cases run the app with WebKit's stand-ins
// (LOOPVIEW_TEST_MOCK_CAPTURE).

#include "e2e/Fixture.hpp"

#include <fstream>
#include <sstream>
#include <vector>

namespace e2e {
namespace {

using EnginePermissionsE2e = E2eTest;

std::string askGeolocation(const std::string& label) {
    return "navigator.geolocation.getCurrentPosition(() => console.log('e2e: " + label + " allowed'),"
           " (e) => console.log('e2e: " + label + " ' + (e.code === 1 ? 'denied' : 'allowed')))";
}

App::Options withGeolocation(const std::string& engineMember, const std::string& steps) {
    App::Options options;
    std::stringstream file;
    file << std::ifstream(sourceBundlePath() + "/config.json").rdbuf();
    std::string config = file.str();
    if (!engineMember.empty())
        config.insert(config.rfind('}'), ", \"permissions\": { \"engine\": " + engineMember + " }");
    options.config = config;
    options.scenario = "window.SCENARIO = { steps: [" + steps + "] };\n"
                       "window.addEventListener('load', () => " + askGeolocation("geolocation") + ");";
    options.files["geo.html"] = "<!doctype html><body style='background: #C0C020'><script>" +
                                askGeolocation("window geolocation") + ";</script></body>";
    return options;
}

TEST_F(EnginePermissionsE2e, TheMainViewIsDeniedByDefault) {
    App& app = launch(withGeolocation("", ""));
    ASSERT_TRUE(app.waitConsole("geolocation ", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: geolocation denied"), 1u) << app.transcript();
    const std::string line =
        "Permission geolocation asked by http://localhost:" + std::to_string(app.port()) + ": denied";
    EXPECT_TRUE(app.err().waitFor(line, 5s)) << app.transcript();
}

TEST_F(EnginePermissionsE2e, TheMainViewGetsWhatIsGrantedAndTheWebWindowNothing) {
    App& app = launch(withGeolocation(R"({ "geolocation": "allow", "camera": "deny" })",
                                      "{ action: 'open', args: ['geo.html', {}], delay: 100 }"));
    const std::string origin = "http://localhost:" + std::to_string(app.port());
    ASSERT_TRUE(app.waitConsole("geolocation ", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: geolocation allowed"), 1u) << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Permission geolocation asked by " + origin + ": allowed", 5s)) << app.transcript();

    // The same origin in the web window.
    ASSERT_TRUE(app.out().waitFor("web window console: e2e: window geolocation ", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("web window console: e2e: window geolocation denied"), 1u) << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Permission geolocation asked by " + origin + ": denied", 5s)) << app.transcript();
}

// getUserMedia with `constraints` (a JS object literal); the console line
// says "media LABEL " and the kinds of the tracks it got, or the error's name.
std::string askMedia(const std::string& label, const std::string& constraints) {
    return "navigator.mediaDevices.getUserMedia(" + constraints + ").then((stream) => {"
           " const kinds = stream.getTracks().map((t) => t.kind).sort().join(' ');"
           " stream.getTracks().forEach((t) => t.stop());"
           " console.log('e2e: media " + label + " tracks ' + kinds); },"
           " (e) => console.log('e2e: media " + label + " ' + e.name))";
}

struct MediaAsk {
    const char* kinds;        // as the decision line names them
    const char* constraints;  // what the page asks for
    const char* answer;       // the console line's end
};

App::Options withMockCapture(const std::string& engineMember, const std::vector<MediaAsk>& asks,
                             const std::string& steps = "") {
    App::Options options;
    options.environment["LOOPVIEW_TEST_MOCK_CAPTURE"] = "1";
    if (!engineMember.empty())
        options.config = bundleConfigWith("\"permissions\": { \"engine\": " + engineMember + " }");
    // One after the other, from the page's load.
    std::string chain = "Promise.resolve()";
    for (const auto& ask : asks) chain += ".then(() => " + askMedia(ask.kinds, ask.constraints) + ")";
    options.scenario = "window.SCENARIO = { steps: [" + steps + "] };\n"
                       "window.addEventListener('load', () => " + chain + ");";
    options.files["media.html"] = "<!doctype html><body style='background: #C0C020'><script>" +
                                  askMedia("window camera and microphone", "{video: true, audio: true}") +
                                  ";</script></body>";
    return options;
}

struct MediaCase {
    const char* name;
    const char* engineMember;  // empty: none
    std::vector<MediaAsk> asks;
};

TEST_F(EnginePermissionsE2e, GetUserMediaHasWhatIsGrantedAndNothingElse) {
    const std::vector<MediaCase> cases = {
        {"no member", "",
         {{"camera", "{video: true}", "NotAllowedError"}, {"microphone", "{audio: true}", "NotAllowedError"}}},
        {"the camera alone", R"({ "camera": "allow", "microphone": "deny" })",
         {{"camera", "{video: true}", "tracks video"}, {"microphone", "{audio: true}", "NotAllowedError"}}},
        {"both", R"({ "camera": "allow", "microphone": "allow" })",
         {{"camera and microphone", "{video: true, audio: true}", "tracks audio video"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App& app = launch(withMockCapture(c.engineMember, c.asks));
        const std::string origin = "http://localhost:" + std::to_string(app.port());
        EXPECT_EQ(app.out().count("LOOPVIEW_TEST_MOCK_CAPTURE=1: "), 1u) << app.transcript();
        for (const auto& ask : c.asks) {
            const std::string said = std::string("media ") + ask.kinds + " ";
            ASSERT_TRUE(app.waitConsole(said, 20s)) << ask.kinds << "\n" << app.transcript();
            EXPECT_EQ(app.out().count("console: e2e: " + said + ask.answer), 1u)
                << ask.kinds << "\n" << app.transcript();
            const bool allowed = std::string(ask.answer).starts_with("tracks");
            const std::string line = std::string("Permission ") + ask.kinds + " asked by " + origin + ": " +
                                     (allowed ? "allowed" : "denied");
            EXPECT_TRUE(app.err().waitFor(line, 5s)) << line << "\n" << app.transcript();
            EXPECT_EQ(app.err().count(std::string("Permission ") + ask.kinds + " asked by "), 1u)
                << ask.kinds << "\n" << app.transcript();
        }
        TearDown();  // this launch's sanitizer reports, before the next
    }
}

TEST_F(EnginePermissionsE2e, TheMainViewsCameraIsNotTheWebWindowsNorTheInAppBrowsers) {
    // The web window, then the in-app browser, show a page of the main
    // view's origin that asks for both; the in-app browser's console is its
    // own, so the decision lines tell what it was answered.
    App& app = launch(withMockCapture(R"({ "camera": "allow", "microphone": "allow" })",
                                      {{"camera and microphone", "{video: true, audio: true}", "tracks audio video"}},
                                      "{ action: 'open', args: ['media.html', {}], delay: 100 },"
                                      "{ service: 'Browser', action: 'open',"
                                      " args: [new URL('media.html', location.href).href], delay: 500 }"));
    const std::string asked = "Permission camera and microphone asked by http://localhost:" +
                              std::to_string(app.port()) + ": ";
    ASSERT_TRUE(app.waitConsole("media camera and microphone ", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: media camera and microphone tracks audio video"), 1u) << app.transcript();
    ASSERT_TRUE(app.out().waitFor("web window console: e2e: media window camera and microphone ", 20s))
        << app.transcript();
    EXPECT_EQ(app.out().count("web window console: e2e: media window camera and microphone NotAllowedError"), 1u)
        << app.transcript();
    ASSERT_TRUE(app.waitConsole("steps done", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: result open OK"), 2u) << app.transcript();
    EXPECT_TRUE(eventually([&] { return app.err().count(asked + "denied") == 2; }, 10s)) << app.transcript();
    EXPECT_EQ(app.err().count(asked + "allowed"), 1u) << app.transcript();
}

} // namespace
} // namespace e2e
