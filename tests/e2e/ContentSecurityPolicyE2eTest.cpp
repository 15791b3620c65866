// config.json's server.contentSecurityPolicy reaches the pages: what it
// forbids does not run and the console output says so, a page's own <meta>
// policy cannot loosen it, and the bridge to the plug-ins still works under it.

#include "e2e/Fixture.hpp"

#include <fstream>
#include <sstream>

namespace e2e {
namespace {

using ContentSecurityPolicyE2e = E2eTest;

// The start page with an inline script, under a <meta> policy that would
// allow it; the scenario hears every refusal and calls one plug-in.
App::Options withPolicy(const std::string& serverMember) {
    App::Options options;
    std::stringstream file;
    file << std::ifstream(sourceBundlePath() + "/config.json").rdbuf();
    std::string config = file.str();
    if (!serverMember.empty()) config.insert(config.rfind('}'), ", \"server\": " + serverMember);
    options.config = config;
    options.files["index.html"] =
        "<!doctype html><html><head><meta charset='utf-8'>"
        "<meta http-equiv='Content-Security-Policy' content=\"script-src 'self' 'unsafe-inline'\">"
        "<script src='scenario.js'></script>"
        "<script>console.log('e2e: the inline script ran');</script>"
        "<script src='e2e.js'></script></head><body></body></html>";
    options.scenario = "window.SCENARIO = { steps: [{ service: 'AppInfo', action: 'getInfo' }] };\n"
                       "document.addEventListener('securitypolicyviolation',"
                       " (e) => console.log('e2e: refused by ' + e.violatedDirective));";
    return options;
}

TEST_F(ContentSecurityPolicyE2e, WithoutOneThePagesOwnPolicyAloneApplies) {
    App& app = launch(withPolicy(""));
    ASSERT_TRUE(app.waitConsole("steps done", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: the inline script ran"), 1u) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: refused by"), 0u) << app.transcript();
}

TEST_F(ContentSecurityPolicyE2e, WhatTheConfiguredPolicyForbidsDoesNotRunAndTheBridgeStillWorks) {
    App& app = launch(withPolicy(R"({ "contentSecurityPolicy": "default-src 'self'" })"));
    ASSERT_TRUE(app.waitConsole("steps done", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("result getInfo OK"), 1u) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: the inline script ran"), 0u) << app.transcript();
    EXPECT_GE(app.out().count("console: e2e: refused by script-src"), 1u) << app.transcript();
    // The app's output says so without the page's help.
    EXPECT_EQ(app.out().count("console error: Refused by the Content-Security-Policy (script-src-elem): inline"), 1u)
        << app.transcript();
}

} // namespace
} // namespace e2e
