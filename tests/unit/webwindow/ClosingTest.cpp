/*
 * Tests the ways a web window closes: the floating button, with or without a confirming question,
 * a navigation to the back URL, and the end of the page's process. The fixture's events list holds
 * engine calls, the dismissal and onClose in order, and the log holds the output lines. Closing
 * has two stages: the first runs at once, while the teardown that stops loading and detaches the
 * web view waits for the dismissal on the main queue. Tests can therefore check the first stage,
 * drain the queue by hand, and then check the second.
 */
#include "support/CaseName.hpp"
#include "webwindow/BackUrlPolicy.hpp"
#include "unit/webwindow/WindowFixture.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/web/NavigationDelegate.hpp"

using namespace app;

namespace {

using namespace platform::ui;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::URLRequest;
using Strings = std::vector<std::string>;

class ClosingTest : public WindowFixture {
protected:
    // A presented window whose start page load has already been recorded.
    std::shared_ptr<WebviewViewController> open(const Options& options) {
        // onClose is hooked up before presenting, and events is cleared after it, so tests see
        // only what happens from then on.
        auto c = make(options);
        recordOnClose(*c);
        present(c);
        events.clear();
        return c;
    }

    // Null both when nothing is presented and when what is presented isn't an alert.
    std::shared_ptr<AlertController> question(WebviewViewController& c) {
        return std::dynamic_pointer_cast<AlertController>(c.presentedViewController());
    }

    // Picks an answer and lets the question's dismissal finish, which runs the handler.
    void answer(WebviewViewController& c, const std::string& title) {
        auto alert = question(c);
        ASSERT_TRUE(alert);
        for (const auto& action : alert->actions()) {
            if (action->title() == title) alert->chooseAction(action);
        }
        MainQueue::shared().drain();
    }

    // Torn down means the web view has left the view tree and no longer points to either delegate.
    static void expectTornDown(WebviewViewController& c) {
        EXPECT_FALSE(c.webView->superview());
        EXPECT_FALSE(c.webView->navigationDelegate());
        EXPECT_FALSE(c.webView->uiDelegate());
    }

    static constexpr const char* kPrompt = R"({"title":"T","content":"C","yes":"Y","no":"N"})";
};

class UndecodablePrompt : public ClosingTest, public testing::WithParamInterface<const char*> {};

// A prompt that can't be decoded logs its error and closes without asking. Blank page, dismissal
// and onClose happen inside the tap; stopLoading appears only after the drain.
TEST_P(UndecodablePrompt, TapWritesTheLineThenClosesDirectly) {
    auto c = open(Options().prompt(GetParam()));
    c->fabTapped();
    EXPECT_EQ(events, (Strings{kBlankPageLine, "dismiss animated=1", "onClose"}));
    EXPECT_FALSE(question(*c));
    ASSERT_EQ(log.outputLines().size(), 1u);
    EXPECT_TRUE(log.outputLines()[0].starts_with("Error decoding JSON: ")) << log.outputLines()[0];
    EXPECT_GT(log.outputLines()[0].size(), std::string("Error decoding JSON: ").size());

    // The teardown runs when the dismissal has finished.
    MainQueue::shared().drain();
    EXPECT_EQ(events, (Strings{kBlankPageLine, "dismiss animated=1", "onClose", "stopLoading"}));
    expectTornDown(*c);
    EXPECT_FALSE(c->presentingViewController());
}

// Covers text that isn't complete JSON (empty, cut off), JSON that isn't an object (array,
// string), an object without "no", and one whose "yes" is a number.
INSTANTIATE_TEST_SUITE_P(Prompts, UndecodablePrompt,
                         testing::Values("", "{", "[\"T\",\"C\",\"Y\",\"N\"]", "\"T\"",
                                         R"({"title":"T","content":"C","yes":"Y"})",
                                         R"({"title":"T","content":"C","yes":2,"no":"N"})"),
                         testcase::by([](const char* json) { return std::string(json); }));

TEST_F(ClosingTest, ValidPromptAsksTheQuestionAndNothingElse) {
    // The second prompt has the keys in another order plus the unknown keys x and y, and must give
    // the same question.
    for (const char* prompt : {kPrompt, R"({"x":1,"no":"N","yes":"Y","content":"C","title":"T","y":[]})"}) {
        auto c = open(Options().prompt(prompt));
        c->fabTapped();
        MainQueue::shared().drain();
        auto alert = question(*c);
        ASSERT_TRUE(alert) << prompt;
        EXPECT_EQ(alert->title(), "T");
        EXPECT_EQ(alert->message(), "C");
        EXPECT_EQ(alert->preferredStyle(), AlertControllerStyle::Alert);
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), "Y");
        EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Destructive);
        EXPECT_TRUE(alert->actions()[0]->hasHandler());
        EXPECT_EQ(alert->actions()[1]->title(), "N");
        EXPECT_EQ(alert->actions()[1]->style(), AlertActionStyle::Cancel);
        // No has no handler: the dismissal of the question is its whole effect, which is why the
        // window stays open.
        EXPECT_FALSE(alert->actions()[1]->hasHandler());
        // events.front() is evaluated only when the check fails, so it never reads an empty list.
        EXPECT_TRUE(events.empty()) << events.front();
        EXPECT_TRUE(log.outputLines().empty());
        answer(*c, "N");
    }
}

TEST_F(ClosingTest, AnsweringNoTwiceKeepsTheWindowOpen) {
    auto c = open(Options().prompt(kPrompt));
    for (int i = 0; i < 2; ++i) {
        c->fabTapped();
        MainQueue::shared().drain();
        ASSERT_TRUE(question(*c)) << i;
        answer(*c, "N");
        EXPECT_FALSE(question(*c));
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(c->presentingViewController(), root);
    EXPECT_EQ(c->webView->superview(), c->view());
}

TEST_F(ClosingTest, AnsweringYesRunsTheExitScriptThenClosesWithAWeakTeardown) {
    auto c = open(Options().prompt(kPrompt));
    c->fabTapped();
    MainQueue::shared().drain();
    answer(*c, "Y");  // lets the window's dismissal finish too
    // The exit script must come before the blank page, which would replace the page the script
    // runs in.
    EXPECT_EQ(events, (Strings{kExitScriptLine, kBlankPageLine, "dismiss animated=1", "onClose", "stopLoading"}));
    expectTornDown(*c);

    // The page's hook completing without error writes nothing.
    engineOf(*c).completeEvaluation(0);
    EXPECT_TRUE(log.outputLines().empty());
}

TEST_F(ClosingTest, FailingExitScriptWritesItsLineEvenAfterTheWindowHasGone) {
    auto c = open(Options().prompt(kPrompt));
    c->fabTapped();
    MainQueue::shared().drain();
    answer(*c, "Y");
    MainQueue::shared().drain();
    // The copy keeps the web view and its engine alive after the window, so the pending script can
    // still fail.
    auto webView = c->webView;
    std::weak_ptr<WebviewViewController> weak = c;
    c.reset();
    ASSERT_TRUE(weak.expired());
    ASSERT_EQ(platform::web::ScriptableEngine::of(*webView)->evaluations().size(), 1u);
    platform::web::ScriptableEngine::of(*webView)->failEvaluation(0, "boom");
    EXPECT_EQ(log.outputLines(), Strings{"JavaScript execution error: boom"});
}

TEST_F(ClosingTest, YesAfterTheWindowWasReleasedDoesNothing) {
    // Not presented, so only the test holds the window.
    auto c = make(Options().prompt(kPrompt));
    recordOnClose(*c);
    c->view();
    c->fabTapped();
    MainQueue::shared().drain();
    auto alert = question(*c);
    ASSERT_TRUE(alert);
    // Holding the action keeps its handler runnable after the window has gone. The handler must
    // hold the window weakly, or the expiry check below would fail.
    auto yes = alert->actions()[0];
    events.clear();
    std::weak_ptr<WebviewViewController> weak = c;
    c.reset();
    ASSERT_TRUE(weak.expired());
    yes->runHandler();
    MainQueue::shared().drain();
    EXPECT_TRUE(events.empty());
}

TEST_F(ClosingTest, WeakTeardownIsSkippedOnceTheWindowHasGoneButTheStrongOneRuns) {
    // Not presented: once the question has gone, nothing but the test holds
    // the window while its own dismissal completes.
    auto confirmed = make(Options().prompt(kPrompt));
    confirmed->view();
    confirmed->fabTapped();
    MainQueue::shared().drain();
    auto alert = question(*confirmed);
    ASSERT_TRUE(alert);
    auto webView = confirmed->webView;
    // Choosing queues the question's dismissal; runOne runs just that step, and "yes" then queues
    // the window's own teardown, which is still pending when the window is released.
    alert->chooseAction(alert->actions()[0]);
    ASSERT_TRUE(MainQueue::shared().runOne());  // the question goes, "yes" runs
    ASSERT_EQ(events.back(), kBlankPageLine);
    std::weak_ptr<WebviewViewController> weakConfirmed = confirmed;
    confirmed.reset();
    alert.reset();
    ASSERT_TRUE(weakConfirmed.expired());
    events.clear();
    MainQueue::shared().drain();
    EXPECT_TRUE(events.empty());  // no stopLoading

    // With no usable prompt the tap closes directly, and this teardown owns the window: it
    // survives direct.reset() until the drain has run stopLoading.
    auto direct = make();
    direct->view();
    direct->fabTapped();
    std::weak_ptr<WebviewViewController> weak = direct;
    direct.reset();
    EXPECT_FALSE(weak.expired());  // the teardown holds it
    events.clear();
    MainQueue::shared().drain();
    EXPECT_EQ(events, Strings{"stopLoading"});
    EXPECT_TRUE(weak.expired());
}

TEST_F(ClosingTest, TwoTapsGiveTwoCloseSequences) {
    auto c = open(Options());
    // Both taps land before the queue runs, so each goes through the whole first stage and logs
    // its own line; the window must still end up torn down after both.
    c->fabTapped();
    c->fabTapped();
    EXPECT_EQ(std::count(events.begin(), events.end(), "onClose"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), kBlankPageLine), 2);
    EXPECT_EQ(log.outputLines().size(), 2u);
    MainQueue::shared().drain();
    expectTornDown(*c);
}

TEST_F(ClosingTest, WithoutOnCloseTheSequencesStillRun) {
    auto c = make();
    present(c);
    c->fabTapped();
    MainQueue::shared().drain();
    expectTornDown(*c);
}

// --- Back URL --------------------------------------------------------------

TEST_F(ClosingTest, BackUrlCloseDismissesThenCancelsThenCallsOnClose) {
    auto c = open(Options().backUrl("back.example"));
    // The handler records the decision among the other events, which shows that Cancel is given
    // after the dismissal starts and before onClose. No blank page is loaded on this path.
    c->decidePolicyForNavigationAction(*c->webView,
                                       NavigationAction{URLRequest(platform::Url::urlWithString("https://back.example/x"))},
                                       [this](NavigationActionPolicy policy) {
                                           events.push_back(policy == NavigationActionPolicy::Cancel ? "cancel" : "allow");
                                       });
    EXPECT_EQ(events, (Strings{"dismiss animated=1", "cancel", "onClose"}));
    MainQueue::shared().drain();
    EXPECT_EQ(events.back(), "stopLoading");
    expectTornDown(*c);
}

// One row of the table: the window's back URL, the address navigated to (nullopt for a request
// without one), the frame, and whether the window must close.
struct Navigation {
    const char* backUrl;
    std::optional<const char*> url;
    bool mainFrame;
    bool closes;
};

class BackUrlPolicy : public ClosingTest, public testing::WithParamInterface<Navigation> {};

TEST_P(BackUrlPolicy, ClosesOnlyOnTheExactHost) {
    const auto& n = GetParam();
    auto c = open(Options().backUrl(n.backUrl));
    std::optional<std::string> url;
    if (n.url) url = *n.url;
    auto decision = engineOf(*c).injectNavigation(url, n.mainFrame);
    ASSERT_TRUE(decision);
    EXPECT_EQ(*decision, n.closes ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow);
    EXPECT_EQ(std::count(events.begin(), events.end(), "onClose"), n.closes ? 1 : 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "dismiss animated=1"), n.closes ? 1 : 0);
    // No exit script, no blank page.
    EXPECT_EQ(std::count(events.begin(), events.end(), kBlankPageLine), 0);
}

// A match needs the URL's host to equal the whole back URL. Scheme, port, path and frame don't
// matter, so a URL with port 8080 and a query still closes; a subdomain, a different letter case
// or a full URL given as the back URL doesn't match. The accented row compares a single é with e
// plus a combining accent, percent-encoded in the URL. An empty back URL matches nothing, not even
// about:blank, which has no host.
INSTANTIATE_TEST_SUITE_P(
    Table, BackUrlPolicy,
    testing::Values(Navigation{"back.example", "https://back.example/", true, true},
                    Navigation{"back.example", "http://back.example:8080/a/b?q=1#f", true, true},
                    Navigation{"back.example", "myapp://back.example", true, true},
                    Navigation{"back.example", "https://back.example/frame", false, true},  // a sub-frame
                    Navigation{"caf\u00e9.example", "http://cafe%CC%81.example/", true, true},  // canonically equal
                    Navigation{"back.example", "https://sub.back.example/", true, false},
                    Navigation{"Back.example", "https://back.example/", true, false},
                    Navigation{"back.example", "https://other.example/back.example", true, false},
                    Navigation{"back.example", "https://other.example/?next=back.example", true, false},
                    Navigation{"https://back.example/", "https://back.example/", true, false},
                    Navigation{"", "https://back.example/", true, false},
                    Navigation{"", "about:blank", true, false},
                    Navigation{"back.example", std::nullopt, true, false}),
                         testcase::by([](const Navigation& c) {
                             return std::string(c.backUrl) + " " + c.url.value_or("no URL") + (c.mainFrame ? "" : " frame");
                         }));

TEST(BackUrlText, AnEmbeddedNulIsNoEndOfText) {
    using namespace std::string_view_literals;
    // The sv literals carry their length, so the NUL and what follows it count. Reading only up to
    // the NUL would make the first three pairs equal: the third would compare two empty texts.
    EXPECT_FALSE(hostMatchesBackUrl("back.example"sv, "back.example\0junk"sv));
    EXPECT_FALSE(hostMatchesBackUrl("back.example\0.evil.net"sv, "back.example"sv));
    EXPECT_FALSE(hostMatchesBackUrl("\0x"sv, ""sv));
    EXPECT_TRUE(hostMatchesBackUrl("a\0b"sv, "a\0b"sv));
}

TEST_F(ClosingTest, TheBlankPageOfACloseNeverStartsASecondOne) {
    // The tap loads the blank page, and that navigation asks the delegate too; an empty back URL
    // must not match its missing host, or the window would close twice.
    auto c = open(Options().backUrl(""));
    c->fabTapped();
    MainQueue::shared().drain();
    EXPECT_EQ(std::count(events.begin(), events.end(), "onClose"), 1);
}

TEST_F(ClosingTest, StartPageOnTheBackUrlClosesAtOnce) {
    auto c = make(Options().url("https://back.example/start").backUrl("back.example"));
    recordOnClose(*c);
    // Presented directly, since open() clears events and would erase the onClose that fires during
    // presentation.
    root->presentViewController(c, true, {});
    EXPECT_EQ(std::count(events.begin(), events.end(), "onClose"), 1);
    MainQueue::shared().drain();
    EXPECT_FALSE(root->presentedViewController());
    expectTornDown(*c);
}

TEST_F(ClosingTest, AnEndedPageClosesTheWindowWithoutTheQuestionOrTheExitHook) {
    // With a prompt too: the page that would run the hook is gone.
    for (const char* prompt : {"", kPrompt}) {
        SCOPED_TRACE(prompt);
        auto c = open(Options().prompt(prompt));
        // The log is compared as a whole below, so lines from opening or from the previous round
        // must go first.
        log.clear();
        c->webView->engineWebContentProcessDidTerminate(platform::web::WebProcessTermination::Crashed);
        EXPECT_EQ(events, (Strings{kBlankPageLine, "dismiss animated=1", "onClose"}));
        EXPECT_FALSE(question(*c));
        EXPECT_EQ(log.outputLines(), (Strings{"The web window's page ended; closing the web window."}));

        // Its blank page ending the same way closes nothing twice.
        c->webView->engineWebContentProcessDidTerminate(platform::web::WebProcessTermination::ExceededMemoryLimit);
        MainQueue::shared().drain();
        EXPECT_EQ(events, (Strings{kBlankPageLine, "dismiss animated=1", "onClose", "stopLoading"}));
        EXPECT_FALSE(root->presentedViewController());
        expectTornDown(*c);
        events.clear();
    }
}

} // namespace
