/*
 * Tests how WebView, its navigation delegate and a scripted engine work together, without a real
 * page. The fixture installs the engine, creates a view and takes the engine that belongs to it;
 * tests then drive either side, by calling the view or by injecting what a page would cause.
 * Results are read from the delegate's events, the engine's call list and the view's URL and
 * loading state.
 */
#include "WebTestSupport.hpp"

#include "platform/foundation/Log.hpp"
#include "support/ScriptableEngine.hpp"

#include <boost/json/serialize.hpp>

using namespace platform;
using namespace platform::web;

namespace {

class Navigation : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // Installed before WebView::create so that the view gets a scriptable engine. The callback
        // captures this and appends each reported call to recorded.
        ScriptableEngine::install([this](const std::string& line) { recorded.push_back(line); });
        view = WebView::create();
        view->setNavigationDelegate(delegate);
        engine = ScriptableEngine::of(*view);
        ASSERT_NE(engine, nullptr);
    }
    std::vector<std::string> recorded;
    std::shared_ptr<WebView> view;
    ScriptableEngine* engine = nullptr;
};

// One way to start a navigation. asked is the event the delegate must record; committed is the
// address the view should show once allowed, and nullopt means the main page doesn't change, as
// for a sub-frame.
struct Nav {
    const char* name;
    std::function<void(WebView&, ScriptableEngine&)> start;
    const char* asked;
    std::optional<std::string> committed;  // with Allow; "none": commits without an address
};

TEST_F(Navigation, EveryNavigationAsksAndACancelledOneLoadsNothing) {
    const Nav cases[] = {
        {"request",
         [](WebView& v, ScriptableEngine&) {
             v.loadRequest(URLRequest(Url::urlWithString("http://localhost:64000/"), {}, 20));
         },
         "decide http://localhost:64000/ main", "http://localhost:64000/"},
        {"html", [](WebView& v, ScriptableEngine&) { v.loadHTMLString("<p>", std::nullopt); }, "decide about:blank main",
         "about:blank"},
        {"html with base",
         [](WebView& v, ScriptableEngine&) { v.loadHTMLString("<p>", Url::urlWithString("http://h/b/")); },
         "decide http://h/b/ main", "http://h/b/"},
        {"page link", [](WebView&, ScriptableEngine& e) { e.injectNavigation("https://back.example/x?q"); },
         "decide https://back.example/x?q main", "https://back.example/x?q"},
        {"sub frame", [](WebView&, ScriptableEngine& e) { e.injectNavigation("http://ads.example/", false); },
         "decide http://ads.example/ sub", std::nullopt},
        {"no url", [](WebView&, ScriptableEngine& e) { e.injectNavigation(std::nullopt); }, "decide none main",
         "none"},
        {"no host", [](WebView&, ScriptableEngine& e) { e.injectNavigation("mailto:a@b"); }, "decide mailto:a@b main",
         "mailto:a@b"},
    };
    // Each case runs under both policies, on a fresh view so that no earlier URL is left over; the
    // fixture's delegate is reused, so its events are cleared first.
    for (auto policy : {NavigationActionPolicy::Allow, NavigationActionPolicy::Cancel}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto fresh = WebView::create();
            fresh->setNavigationDelegate(delegate);
            delegate->events.clear();
            delegate->policy = policy;
            c.start(*fresh, *ScriptableEngine::of(*fresh));
            bool allowed = policy == NavigationActionPolicy::Allow;
            // An allowed main-frame case expects the question and then "start"; a cancelled one,
            // or the allowed sub-frame, expects the question alone. "no url" with Allow gives
            // {"decide none main", "start"}.
            std::vector<std::string> expected{c.asked};
            if (allowed && c.committed) expected.push_back("start");
            EXPECT_EQ(delegate->events, expected);
            auto url = fresh->URL() ? std::optional(fresh->URL()->absoluteString()) : std::nullopt;
            // "none" starts a navigation yet has no address to show, so the URL must stay empty
            // there, as it does after Cancel.
            if (allowed && c.committed && *c.committed != "none") EXPECT_EQ(url, c.committed);
            else EXPECT_FALSE(fresh->URL());
        }
    }
}

TEST_F(Navigation, InjectReportsTheDecisionOnceTheDelegateGivesIt) {
    delegate->defer = true;
    // With the answer held back there is no decision to return yet, and the view must not commit
    // the address early.
    EXPECT_EQ(engine->injectNavigation("http://a/"), std::nullopt);
    EXPECT_FALSE(view->URL());
    log::Capture capture;
    delegate->held.at(0)(NavigationActionPolicy::Allow);
    delegate->held.at(0)(NavigationActionPolicy::Cancel);  // ignored, one line
    EXPECT_EQ(view->URL()->absoluteString(), "http://a/");
    EXPECT_EQ(capture.systemLines().size(), 1u);
    delegate->defer = false;
    delegate->policy = NavigationActionPolicy::Cancel;
    EXPECT_EQ(engine->injectNavigation("http://b/"), NavigationActionPolicy::Cancel);
}

TEST_F(Navigation, WithoutADelegateNavigationsAreAllowed) {
    delegate.reset();  // the view holds it weakly
    EXPECT_EQ(engine->injectNavigation("http://a/"), NavigationActionPolicy::Allow);
    EXPECT_EQ(view->URL()->absoluteString(), "http://a/");
}

TEST_F(Navigation, EngineRecordsCallsAsDocumented) {
    // The recorded lines print the cache policy as a number, the timeout without trailing zeros
    // and a missing URL or base as none.
    view->loadRequest(URLRequest(Url::urlWithString("about:blank"), URLRequestCachePolicy::UseProtocolCachePolicy, 60));
    view->loadRequest(URLRequest(std::nullopt, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 0.5));
    view->loadHTMLString("<b>x</b>", std::nullopt);
    view->evaluateJavaScript("1+1", {});
    view->stopLoading();
    view->addUserScriptAtDocumentStart("window.x=1");
    view->addScriptMessageHandler("bridge", {});
    const std::vector<std::string> expected{"loadRequest about:blank cache=0 timeout=60",
                                            "loadRequest none cache=1 timeout=0.5",
                                            "loadHTMLString <b>x</b> base=none",
                                            "evaluateJavaScript 1+1",
                                            "stopLoading",
                                            "addUserScript",
                                            "addScriptMessageHandler bridge"};
    EXPECT_EQ(engine->calls(), expected);
    EXPECT_EQ(recorded, expected);
    // The addUserScript line leaves out the source, so the script text is checked separately.
    EXPECT_EQ(engine->userScripts(), (std::vector<std::string>{"window.x=1"}));
}

TEST_F(Navigation, LoadsFinishOrFailOnlyWhenTheTestSays) {
    view->loadRequest(URLRequest(Url::urlWithString("http://a/")));
    EXPECT_TRUE(view->isLoading());
    // Finish and fail are reported just as called, so a single load can yield both; the delegate
    // then has four events.
    engine->finishLoad();
    engine->failLoad("offline");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"decide http://a/ main", "start", "finish", "fail offline"}));
    EXPECT_FALSE(view->isLoading());
    // With automatic navigation off, loadRequest no longer asks the delegate, so the count stays
    // at four.
    engine->setAutoNavigate(false);
    view->loadRequest(URLRequest(Url::urlWithString("http://b/")));
    EXPECT_EQ(delegate->events.size(), 4u);
}

TEST_F(Navigation, EvaluationsCompleteAsTheTestDecides) {
    std::vector<std::string> outcomes;
    // Turns either outcome into one string. result is dereferenced without a check, so it must be
    // set whenever error is not.
    auto record = [&](std::optional<boost::json::value> result, std::optional<Error> error) {
        outcomes.push_back(error ? "error " + error->localizedDescription() : boost::json::serialize(*result));
    };
    view->evaluateJavaScript("a", record);
    view->evaluateJavaScript("b", record);
    EXPECT_TRUE(outcomes.empty());
    // The index is the order of the evaluateJavaScript calls, not of completion: 1 is b and 0 is
    // a. Failing b first therefore puts "error boom" ahead of "42".
    engine->failEvaluation(1, "boom");
    engine->completeEvaluation(0, boost::json::value(42));
    engine->completeEvaluation(0);  // already done
    engine->setAutoCompleteEvaluations("thrown");
    view->evaluateJavaScript("c", record);
    // nullopt keeps automatic completion on but without an error, so d ends with a null result.
    engine->setAutoCompleteEvaluations(std::nullopt);
    view->evaluateJavaScript("d", record);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"error boom", "42", "error thrown", "null"}));
    EXPECT_EQ(engine->evaluations().size(), 4u);
}

TEST_F(Navigation, ScriptMessagesReachTheirHandlerWithTheFrame) {
    std::vector<ScriptMessage> got;
    view->addScriptMessageHandler("bridge", [&](const ScriptMessage& m) { got.push_back(m); });
    engine->deliverScriptMessage("bridge", "[1]", "http://localhost:64000/", false);
    engine->deliverScriptMessage("other", "[2]", std::nullopt);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bodyJson, "[1]");
    EXPECT_EQ(got[0].frameURL->host(), "localhost");
    EXPECT_FALSE(got[0].isMainFrame);
}

TEST_F(Navigation, PageDialogsWithoutAUiDelegateAreAnsweredAtOnceAndWithOneAreTheEngines) {
    const struct {
        ScriptDialogKind kind;
        bool confirmed;
    } cases[] = {{ScriptDialogKind::Alert, false},
                 {ScriptDialogKind::Confirm, false},
                 {ScriptDialogKind::Prompt, false},
                 {ScriptDialogKind::BeforeUnload, true}};
    auto ui = std::make_shared<UIDelegate>();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Without a UI delegate the view answers by itself: only BeforeUnload is confirmed, while
        // the other three kinds are declined.
        auto answer = view->engineRunScriptDialog(c.kind);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->confirmed, c.confirmed);
        EXPECT_FALSE(answer->text);  // a prompt answers null
        view->setUIDelegate(ui);
        // An empty result means the view leaves the dialog to the engine. The delegate is removed
        // afterwards so the next kind starts without one.
        EXPECT_FALSE(view->engineRunScriptDialog(c.kind));
        view->setUIDelegate({});
    }
}

TEST_F(Navigation, ConsoleMessagesReachTheHandlerOnceOneIsSet) {
    EXPECT_FALSE(engine->capturesConsole());
    ConsoleMessage top;
    top.text = "top";
    engine->deliverConsoleMessage(top);  // nobody listens: dropped
    std::vector<std::string> got;
    view->setConsoleHandler([&](const ConsoleMessage& m) { got.push_back(m.text + (m.isMainFrame ? "" : " sub")); });
    EXPECT_TRUE(engine->capturesConsole());
    ConsoleMessage sub;
    sub.text = "frame";
    sub.isMainFrame = false;
    engine->deliverConsoleMessage(top);
    engine->deliverConsoleMessage(sub);
    EXPECT_EQ(got, (std::vector<std::string>{"top", "frame sub"}));
}

TEST_F(Navigation, CreatedListFollowsEngineLifetimes) {
    // Compared with a starting count, since the fixture's own view already has an engine in the
    // list.
    auto before = ScriptableEngine::created().size();
    { auto temp = WebView::create(); EXPECT_EQ(ScriptableEngine::created().size(), before + 1); }
    EXPECT_EQ(ScriptableEngine::created().size(), before);
}

} // namespace
