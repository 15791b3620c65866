/*
 * Drives a web view whose engine fetches pages over plain HTTP without showing them or running
 * scripts. A load is put to the delegate first, then started, and ends as finished or failed; the
 * tests read this path from the delegate's list of events. Results arrive through the main queue,
 * so a test has to run that queue before it can see them. A small local server plays the other
 * side and can be told to stay silent.
 */
#include "LocalServer.hpp"
#include "WebTestSupport.hpp"

#include "platform/web/HeadlessEngine.hpp"

#include <chrono>

using namespace platform;
using namespace platform::web;
using namespace std::chrono_literals;

namespace {

class Headless : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        view = WebView::create();
        view->setNavigationDelegate(delegate);
        // The cast gives null when the view runs some other engine, and the check then stops the
        // test before it is used. The pointer owns nothing and is valid only while the view lives.
        engine = dynamic_cast<HeadlessEngine*>(&view->engine());
        ASSERT_NE(engine, nullptr);
    }
    bool runUntilEvent(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
        // Runs main queue tasks until an event starts with the prefix. The timeout is an upper
        // limit and not a delay: a match ends the wait at once, and running out of time gives
        // false.
        return dispatch::MainQueue::shared().runUntil(
            [&] {
                for (const auto& e : delegate->events)
                    if (e.rfind(prefix, 0) == 0) return true;
                return false;
            },
            timeout);
    }
    static URLRequest request(const std::string& text, double timeout = 5) {
        return URLRequest(Url::urlWithString(text), URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
    }
    std::shared_ptr<WebView> view;
    HeadlessEngine* engine = nullptr;
};

TEST_F(Headless, GetsAnHttpPageAfterTheDecision) {
    LocalServer server(200, "<h1>hi</h1>");
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page?x=1";
    view->loadRequest(request(url));
    // Nothing may reach the delegate inside the call itself, so a caller can finish its own work
    // before the first event.
    EXPECT_TRUE(delegate->events.empty());  // asked on the next turn, as a real engine does
    ASSERT_TRUE(runUntilEvent("finish"));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"decide " + url + " main", "start", "finish"}));
    EXPECT_EQ(view->URL()->absoluteString(), url);
    EXPECT_EQ(engine->lastStatus(), 200);
    EXPECT_EQ(engine->lastBody(), "<h1>hi</h1>");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The path and query go out, while the host and port travel in the Host header.
    EXPECT_EQ(requests[0].rfind("GET /page?x=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Connection: close\r\n"), std::string::npos);
}

TEST_F(Headless, AnyHttpStatusCountsAsFinished) {
    LocalServer server(404, "missing");
    view->loadRequest(request("http://127.0.0.1:" + std::to_string(server.port())));
    ASSERT_TRUE(runUntilEvent("finish"));
    EXPECT_EQ(engine->lastStatus(), 404);
    // The address has no path, and the request line must still ask for "/".
    EXPECT_EQ(server.requests().at(0).rfind("GET / HTTP/1.1", 0), 0u);
}

TEST_F(Headless, CancelledNavigationLoadsNothing) {
    LocalServer server(200, "x");
    delegate->policy = NavigationActionPolicy::Cancel;
    view->loadRequest(request("http://127.0.0.1:" + std::to_string(server.port()) + "/"));
    dispatch::MainQueue::shared().runUntilIdle(200ms);
    // Leaves time for a connection that should not have been made to reach the server before the
    // count is read.
    std::this_thread::sleep_for(100ms);
    // The single event is the question to the delegate; a refusal produces neither a start nor a
    // failure.
    EXPECT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(view->URL());
}

TEST_F(Headless, FailuresAreReportedNotFatal) {
    // The expected text is compared as a prefix, so details after it may vary. Port 70000 is above
    // the largest possible port, 65535, and is refused as an address rather than tried.
    struct Case {
        const char* url;
        const char* expect;
    } cases[] = {
        {"http://127.0.0.1:1/", "fail could not connect to 127.0.0.1:1"},
        {"file:///etc/passwd", "fail the headless web view loads only http:"},
        {"https://127.0.0.1/", "fail the headless web view loads only http:"},
        {"http://127.0.0.1:70000/", "fail the address has no valid port: http://127.0.0.1:70000/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Without this, the wait below would be satisfied by the failure of the case before.
        delegate->events.clear();
        view->loadRequest(request(c.url));
        ASSERT_TRUE(runUntilEvent("fail"));
        EXPECT_EQ(delegate->events.back().rfind(c.expect, 0), 0u) << delegate->events.back();
        EXPECT_FALSE(view->isLoading());
    }
}

TEST_F(Headless, SilentServerTimesOutWithTheRequestTimeout) {
    LocalServer server(200, "", /*answer=*/false);
    auto started = std::chrono::steady_clock::now();
    // The request allows 0.3 seconds while the wait allows 5. Ending in under 3 shows that the
    // request's own limit stopped the load.
    view->loadRequest(request("http://127.0.0.1:" + std::to_string(server.port()) + "/", 0.3));
    ASSERT_TRUE(runUntilEvent("fail", 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(Headless, BlankPagesAndHtmlFinishOnTheNextTurns) {
    view->loadRequest(request("about:blank"));
    // Issued before the queue has run, so the first load is dropped before the delegate is even
    // asked; the events below mention just the second address.
    view->loadHTMLString("<p>", Url::urlWithString("http://base.example/"));  // supersedes the blank load
    dispatch::MainQueue::shared().runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"decide http://base.example/ main", "start", "finish"}));
    EXPECT_EQ(view->URL()->absoluteString(), "http://base.example/");
    delegate->events.clear();
    view->loadRequest(request("about:blank"));
    dispatch::MainQueue::shared().runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"decide about:blank main", "start", "finish"}));
    EXPECT_EQ(view->URL()->absoluteString(), "about:blank");
}

TEST_F(Headless, ScriptsCompleteWithNoScriptEngineError) {
    std::optional<Error> got;
    view->evaluateJavaScript("1", [&](std::optional<boost::json::value> result, std::optional<Error> error) {
        EXPECT_FALSE(result);
        got = error;
    });
    // The callback must not run inside the call; it comes when the queue is drained, even though
    // the answer is already certain to be an error.
    EXPECT_FALSE(got);
    dispatch::MainQueue::shared().drain();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->localizedDescription(), "no script engine");
}

TEST_F(Headless, StopAndDestructionDropALoadUnderWay) {
    LocalServer server(200, "", /*answer=*/false);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    view->loadRequest(request(url));
    // Waiting for the start makes sure the stop hits a load that is really under way and not one
    // still waiting for its decision.
    ASSERT_TRUE(runUntilEvent("start"));
    view->stopLoading();
    dispatch::MainQueue::shared().runUntilIdle(100ms);
    // The decision and the start, and nothing more: a stopped load is reported neither as finished
    // nor as failed.
    EXPECT_EQ(delegate->events.size(), 2u);
    EXPECT_FALSE(view->isLoading());
    view->loadRequest(request(url));
    ASSERT_TRUE(runUntilEvent("start"));
    view.reset();  // joins the worker; its late result is dropped
    // Runs whatever is still queued after the view has gone, so a late result that touched it
    // would show here. The engine pointer is dangling by now and must not be used.
    dispatch::MainQueue::shared().runUntilIdle(100ms);
}

} // namespace
