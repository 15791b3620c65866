// The end of a view's web content process as the model hears of it.

#include "engine/EngineFixture.hpp"
#include "platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::gtk::WebKitEngine;
using platform::web::WebProcessTermination;

// Loads a page from a scripted server, ends the view's web process in one of two ways, and checks
// what the navigation delegate and the log hear of it. SetUp waits for the first load to finish,
// so both tests start from a process that has shown a page. Ending it through the WebKit call must
// give one report and a log line; ending it through the engine must give neither.
class EndRecorder : public engine::LoadRecorder {
public:
    void webContentProcessDidTerminate(platform::web::WebView& view, WebProcessTermination reason) override {
        ends.push_back(reason);
        loadingWhenTold = view.isLoading();
    }
    std::vector<WebProcessTermination> ends;
    // Starts as true, so the later check for false passes only if the callback ran and stored it.
    bool loadingWhenTold = true;
};

class WebProcessEndTest : public engine::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        view_->setNavigationDelegate(ends_);
        server_.emplace([](const engine::SeenRequest&, int) { return engine::page("no-store"); });
        // Read before the load starts, so the wait ends on this load and not on an earlier count.
        const std::size_t before = ends_->ended();
        view_->loadRequest(platform::web::URLRequest(platform::Url::urlWithString(server_->url("/page"))));
        ASSERT_TRUE(runUntil([&] { return ends_->ended() > before; }, 15s));
        ASSERT_EQ(ends_->finished, 1);
    }
    WebKitWebView* webView() { return WEBKIT_WEB_VIEW(WebKitEngine::widgetFor(*view_)); }

    std::shared_ptr<EndRecorder> ends_ = std::make_shared<EndRecorder>();
    std::optional<engine::ScriptedServer> server_;
    platform::log::Capture log_;
};

TEST_F(WebProcessEndTest, AnEndTheAppAskedForIsReportedWithItsReasonAndLine) {
    webkit_web_view_terminate_web_process(webView());
    ASSERT_TRUE(runUntil([&] { return !ends_->ends.empty(); }, 5s));
    EXPECT_EQ(ends_->ends, std::vector<WebProcessTermination>{WebProcessTermination::TerminatedByApp});
    EXPECT_FALSE(ends_->loadingWhenTold);
    const auto lines = log_.systemLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The web content process ended (ended by the app)."), lines.end());

    // The view loads again afterwards, in a new process.
    const int finished = ends_->finished;
    view_->reload();
    EXPECT_TRUE(runUntil([&] { return ends_->finished > finished; }, 15s)) << "no load after the end";
}

TEST_F(WebProcessEndTest, EndingEveryProcessWithTheAppTellsNobody) {
    WebKitEngine::endWebProcesses();
    // The condition never holds, so the loop runs the full 300 ms and a late report has time to
    // arrive before the list is checked.
    runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(ends_->ends.empty());
    EXPECT_TRUE(log_.systemLines().empty());
    // The process is gone: a script no longer runs.
    std::optional<bool> failed;
    view_->evaluateJavaScript("1", [&](std::optional<boost::json::value>, std::optional<platform::Error> error) {
        failed = error.has_value();
    });
    runUntil([&] { return failed.has_value(); }, 2s);
    // An unset value passes too: a callback that stays away for 2 s also means no script ran. Just
    // false, an answer without an error, fails.
    EXPECT_NE(failed, std::optional<bool>(false)) << "the page still ran a script";
}

} // namespace
