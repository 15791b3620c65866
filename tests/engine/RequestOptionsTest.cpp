// What the GTK engine makes of a request's timeout and cache policy, seen
// from a server the test scripts: WebKitGTK's requests carry neither, so the
// engine keeps the timeout itself and says the policy as a request header.

#include "engine/EngineFixture.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;
using platform::Error;
using platform::Url;
using platform::web::URLRequest;
using platform::web::URLRequestCachePolicy;
using platform::web::WebView;

class EngineRequestTest : public engine::EngineFixture {};

using engine::answer;
using engine::page;
using engine::silence;

TEST_F(EngineRequestTest, ALoadWithNoResponseWithinItsTimeoutFailsAsTimedOut) {
    engine::ScriptedServer server([](const engine::SeenRequest&, int) { return silence(); });
    const auto start = Clock::now();
    load(server.url("/silent"), URLRequestCachePolicy::UseProtocolCachePolicy, 1.0);
    const auto took = Clock::now() - start;

    EXPECT_EQ(recorder_->finished, 0);
    EXPECT_EQ(recorder_->failures, std::vector<std::string>{"The request timed out."});
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(server.requests("/silent").size(), 1u);
}

// The timeout covers the wait for the response, not the transfer after it.
TEST_F(EngineRequestTest, AResponseInTimeIsNotCutOffByTheTimeoutWhileItsBodyArrives) {
    engine::ScriptedServer server([](const engine::SeenRequest& request, int) {
        if (request.path == "/warm") return page("no-store");
        // The first kilobyte goes with the head: WebKit sniffs the type of
        // a page from its first bytes before it takes the response.
        engine::Reply reply = page("no-store");
        reply.body += std::string(1024, ' ');
        reply.late = "<p>the rest</p>";
        reply.lateDelay = 4s;
        return reply;
    });
    // A first load starts the web and network processes, so that on a loaded
    // machine the head of the slow answer still comes well within its timeout;
    // the body's rest comes long after it.
    load(server.url("/warm"));
    load(server.url("/slow"), URLRequestCachePolicy::UseProtocolCachePolicy, 2.0);

    EXPECT_EQ(recorder_->failures, std::vector<std::string>{});
    EXPECT_EQ(recorder_->finished, 2);
    // Nor does the timer of an ended load stop the next one.
    load(server.url("/slow"), URLRequestCachePolicy::UseProtocolCachePolicy, 60);
    EXPECT_EQ(recorder_->finished, 3);
}

// A page is loaded once with the protocol's policy, then another page, then
// the first again with the case's policy (loading the page shown would be a
// reload): does that load reach the server, and with which Cache-Control?
struct CacheCase {
    const char* name;
    const char* served;  // the Cache-Control of the page's answer
    URLRequestCachePolicy second;
    int requests;              // the server sees this many in all
    const char* cacheControl;  // on the last of them ("" none)
};

void PrintTo(const CacheCase& c, std::ostream* out) { *out << c.name; }

class CachePolicyTest : public EngineRequestTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CachePolicyTest, TheSecondLoadIsAnsweredAsItsPolicySays) {
    const CacheCase& c = GetParam();
    engine::ScriptedServer server([&](const engine::SeenRequest& request, int) {
        if (request.header("if-none-match") == "\"v1\"")
            return answer("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nCache-Control: " + std::string(c.served), "");
        return page(request.path == "/page" ? c.served : "no-store");
    });
    load(server.url("/page"));
    load(server.url("/between"));
    load(server.url("/page"), c.second);

    EXPECT_EQ(recorder_->failures, std::vector<std::string>{});
    const auto seen = server.requests("/page");
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.requests));
    EXPECT_EQ(seen.back().header("cache-control"), c.cacheControl);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, CachePolicyTest,
    ::testing::Values(
        CacheCase{"ProtocolPolicyTakesAFreshAnswerFromTheCache", "max-age=3600",
                  URLRequestCachePolicy::UseProtocolCachePolicy, 1, ""},
        CacheCase{"IgnoringLocalDataAsksTheServerAgain", "max-age=3600",
                  URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 2, "no-cache"},
        CacheCase{"ProtocolPolicyRevalidatesAStaleAnswer", "max-age=0", URLRequestCachePolicy::UseProtocolCachePolicy, 2,
                  ""},
        CacheCase{"CacheElseLoadTakesAStaleAnswer", "max-age=0", URLRequestCachePolicy::ReturnCacheDataElseLoad, 1, ""},
        CacheCase{"CacheDontLoadTakesAStaleAnswer", "max-age=0", URLRequestCachePolicy::ReturnCacheDataDontLoad, 1,
                  ""}),
    testcase::by([](const CacheCase& c) { return c.name; }));

// Nothing cached: the cache-first policies still load (an HTTP cache cannot
// forbid the network).
TEST_F(EngineRequestTest, CacheFirstPoliciesLoadWhatIsNotCached) {
    engine::ScriptedServer server([](const engine::SeenRequest&, int) { return page("no-store"); });
    load(server.url("/a"), URLRequestCachePolicy::ReturnCacheDataElseLoad);
    load(server.url("/b"), URLRequestCachePolicy::ReturnCacheDataDontLoad);

    EXPECT_EQ(recorder_->finished, 2);
    ASSERT_EQ(server.requests("/a").size(), 1u);
    ASSERT_EQ(server.requests("/b").size(), 1u);
    EXPECT_EQ(server.requests("/a")[0].header("cache-control"), "max-stale");
    EXPECT_EQ(server.requests("/b")[0].header("cache-control"), "max-stale");
}

} // namespace
