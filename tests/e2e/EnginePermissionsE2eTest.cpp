// The engine's permission requests in the app: the main web view's pages get
// what config.json's permissions.engine grants, nothing by default, and the
// web window never gets what the main view is granted. Geolocation stands
// for the kinds (the engine test goes through each); granted, the position
// is still unknown here, with no location service, and the error's code
// tells that (2) from a refusal (1).

#include "e2e/Fixture.hpp"

#include <fstream>
#include <sstream>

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

} // namespace
} // namespace e2e
