// How long the web engine may keep what the app's own server answers: staged
// content an hour (a new version empties the engine's cache at launch), the
// developer's folder in dev mode not at all, so a reload shows each edit.
#include "HttpTestSupport.hpp"

#include "app/AppDelegate.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/http/WebServer.hpp"
#include "unit/foundation/TempDir.hpp"

#include <gtest/gtest.h>

using namespace app;

namespace {

// Starts the app's own server over a temporary folder and compares the Cache-Control header of one
// path per table row. Each row gives the mode, the path and the expected header, and the mode
// decides which of the delegate's two start calls runs. A staged script may be reused for 3600
// seconds, while the staged page and the development rows must be checked with the server before
// reuse.
struct CacheCase {
    const char* name;
    bool devMode;
    const char* path;
    const char* cacheControl;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CacheCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class ContentCache : public testing::TestWithParam<CacheCase> {};

TEST_P(ContentCache, AnswersSayHowLongTheyMayBeKept) {
    // Declared before the delegate and so destroyed after it: the folders outlast the object that
    // serves them.
    TempDir tmp;
    const std::string www = tmp / "bundle/www";
    TempDir::write(www + "/version.json", R"({"version":"1.0"})");
    TempDir::write(www + "/index.html", "<p>page</p>");
    TempDir::write(www + "/app.js", "console.log('script');");

    platform::log::Capture quiet;
    AppDelegate delegate;
    delegate.folders = {tmp / "bundle", tmp / "library"};
    if (GetParam().devMode) {
        delegate.folders.development = www;
        delegate.serveDevelopmentFolder();
    } else {
        delegate.setupAndServeWebContent();
    }
    // Stops the test here, as the lines below dereference the server. The captured log lines go
    // into the message to show why the start failed.
    ASSERT_TRUE(delegate.webServer()) << testing::PrintToString(quiet.systemLines());
    const auto port = delegate.webServer()->port();
    ASSERT_GT(port, 0) << testing::PrintToString(quiet.systemLines());

    auto reply = httptest::curl("http://localhost:" + std::to_string(port) + GetParam().path);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("cache-control"), GetParam().cacheControl);
    delegate.webServer()->stop();
}

INSTANTIATE_TEST_SUITE_P(Table, ContentCache,
                         testing::Values(CacheCase{"StagedScript", false, "/app.js", "max-age=3600, public"},
                                         CacheCase{"StagedPage", false, "/", "no-cache"},
                                         CacheCase{"DevModeScript", true, "/app.js", "no-cache"},
                                         CacheCase{"DevModePage", true, "/index.html", "no-cache"},
                                         CacheCase{"DevModeVersionFile", true, "/version.json", "no-cache"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

} // namespace
