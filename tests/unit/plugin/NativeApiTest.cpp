/*
 * Drives the NativeApi plug-in through a whole shell: a test delivers a script message to the main
 * web view, the bridge calls the plug-in, and the answer returns as a script evaluated in that
 * view. Opening and closing a web window run as tasks on the main queue, so the tests check once
 * before draining it and once after, which tells an immediate answer from a later one. Transitions
 * and evaluated scripts end up in one shared event list, which shows their order. One test leaves
 * the shell out and uses a recording channel instead.
 */
#include "support/ShellFixture.hpp"

#include "plugin/NativeApi.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "webwindow/WebViewController.hpp"

using namespace app;

namespace {

using namespace platform;
using platform::shell::CommandStatus;
using platform::web::ScriptableEngine;
using Strings = std::vector<std::string>;

constexpr const char* kOrigin = "http://localhost:64000/";
const std::string kEventScript =
    R"(evaluateJavaScript shell.emitDocumentEvent('onWebviewNativeClose', {"hello":"tite"});)";

// The main web view of a shell on an allowed loopback origin; script calls go
// through the real bridge and results come back as evaluated scripts.
class NativeApiTest : public ShellFixture {
protected:
    // The order matters: the configuration, the plug-in registration and the animation scheduler
    // are all in place before the shell is created and shown, so its first load already runs with
    // them.
    void SetUp() override {
        ShellFixture::SetUp();
        writeConfig(R"({"plugins":{"NativeApi":"NativeApi"},"allowNavigation":["http://localhost:*","about:blank"]})");
        loopview::registerPlugins<NativeApi>();
        // Replaces real animation. A transition's end is posted to the main queue instead of
        // running at once, so there is a stretch in which a window is still being dismissed, and
        // the tests can queue work into it.
        ui::Animator::shared().setScheduler([this](const ui::AnimationRecord& record, ui::Animator::Finish finish) {
            // Only transitions of the plug-in's web window are recorded. The controller is held
            // weakly, so one that is already gone gives null here and is skipped.
            if (std::dynamic_pointer_cast<WebviewViewController>(record.controller.lock())) {
                const bool present = record.kind == ui::AnimationRecord::Kind::Present;
                if (present || record.kind == ui::AnimationRecord::Kind::Dismiss) {
                    events.push_back(std::string(present ? "present" : "dismiss") +
                                     " animated=" + (record.animated ? "1" : "0"));
                }
            }
            MainQueue::shared().async(std::move(finish));
        });
        window = ui::Window::create(ui::Screen::main().bounds());
        shell = std::make_shared<shell::ShellViewController>(bundle.path());
        shell->setStartPage(kOrigin);
        window->setRootViewController(shell);
        window->makeKeyAndVisible();
        MainQueue::shared().drain();
        main = ScriptableEngine::of(*shell->webView());
        ASSERT_TRUE(main);
        ASSERT_TRUE(shell->webView()->URL());
        // From here on, evaluated scripts finish without an error. Passing a text instead makes
        // them fail with it, as the test of the failed event script does.
        main->setAutoCompleteEvaluations(std::nullopt);
        // Drops what starting the shell recorded, so that the tests count only their own events.
        events.clear();
    }

    void TearDown() override {
        // Break the window-plug-in cycle a test may have left.
        if (auto api = plugin(); api && api->webViewWindow()) api->setWebViewWindow(nullptr);
        // The window holds the shell as its root, so it has to let go first; resetting the member
        // alone would leave the shell alive.
        window->setRootViewController(nullptr);
        shell.reset();
        window.reset();
        ShellFixture::TearDown();
    }

    // Sends one call the way the page would. The id and the action are pasted in without escaping,
    // so they must hold no quotes or backslashes, and argsJson must be complete JSON, usually an
    // array. An action that answers at once has done so by the time this returns.
    void call(const std::string& callbackId, const std::string& action, const std::string& argsJson) {
        main->deliverScriptMessage(
            "shell",
            R"({"callbackId":")" + callbackId + R"(","service":"NativeApi","action":")" + action + R"(","args":)" +
                argsJson + "}",
            kOrigin);
    }

    // Looks the plug-in up anew each time, so the fixture never keeps it alive, which the release
    // test depends on. It gives null once the shell is gone; webWindow() does not check for that
    // and needs a living shell.
    std::shared_ptr<NativeApi> plugin() const {
        return shell ? std::dynamic_pointer_cast<NativeApi>(shell->pluginForService("NativeApi")) : nullptr;
    }
    std::shared_ptr<WebviewViewController> webWindow() const {
        return std::dynamic_pointer_cast<WebviewViewController>(plugin()->webViewWindow());
    }

    // Results and events in the order the main web view evaluated them.
    Strings scripts() const {
        // This reads the engine's own record, which clearing events does not touch. The list
        // therefore grows over a whole test, and a test with several rounds has to skip the
        // earlier answers.
        Strings found;
        for (const auto& line : main->calls())
            if (line.starts_with("evaluateJavaScript ")) found.push_back(line);
        return found;
    }
    // Builds the exact script expected for an answer. Without a message the last argument is a
    // bare null and not a quoted text: result("c", 1, nullptr) ends in "c", 1, null). In these
    // tests status 1 is success and 9 is refusal.
    static std::string result(const std::string& id, int status, const char* message) {
        return "evaluateJavaScript shell.__result(\"" + id + "\", " + std::to_string(status) + ", " +
               (message ? "\"" + std::string(message) + "\"" : "null") + ");";
    }
    // Counts whole lines, so "present animated=1" does not match a presentation without animation.
    long count(const std::string& line) const { return std::count(events.begin(), events.end(), line); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<shell::ShellViewController> shell;
    // A plain pointer to the engine of the shell's web view, not an owner. Whoever replaces the
    // shell must fetch it again, because the old engine belonged to the old view.
    ScriptableEngine* main = nullptr;
};

// The queue is not drained here: both answers must be there as soon as the calls return.
TEST_F(NativeApiTest, NativeActionAnswersAtOnceWhateverTheArguments) {
    call("a", "nativeAction", "[]");
    call("b", "nativeAction", R"([1,"x",null,{}])");
    EXPECT_EQ(scripts(), (Strings{result("a", 1, "Action processed"), result("b", 1, "Action processed")}));
}

TEST_F(NativeApiTest, OpenAnswersOnlyAfterTheCurrentTurnAndPresentsFullScreenAnimated) {
    call("o", "open", R"(["https://guest.example/",{"orientation":1}])");
    // Before the drain there is neither an answer nor a window, so the page's call returns before
    // anything is shown.
    EXPECT_TRUE(scripts().empty());
    EXPECT_FALSE(plugin()->webViewWindow());
    MainQueue::shared().drain();
    EXPECT_EQ(scripts(), Strings{result("o", 1, "Success native open")});
    auto w = webWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(shell->presentedViewController(), w);
    EXPECT_EQ(w->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(count("present animated=1"), 1);
    // This handler is how the window tells the plug-in that it closed by itself; without it the
    // plug-in would go on holding a window that has gone.
    EXPECT_TRUE(w->onClose);
    EXPECT_EQ(w->urlToLoad, "https://guest.example/");
    EXPECT_EQ(w->orientationPreference, 1);
}

TEST_F(NativeApiTest, OpenMapsEveryOptionOntoTheWindow) {
    // fullscreen and isHtml are given as 0 and 1, so the case also covers numbers standing for
    // booleans on their way through the bridge.
    call("o", "open",
         R"(["u",{"orientation":2,"fullscreen":0,"topNotchColor":"#123","promptJson":"p","backUrl":"b",)"
         R"("isHtml":1,"htmlContent":"<i>"}])");
    MainQueue::shared().drain();
    auto w = webWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->urlToLoad, "u");
    EXPECT_EQ(w->orientationPreference, 2);
    EXPECT_FALSE(w->isFullScreen);
    EXPECT_EQ(w->topNotchHexColor, "#123");
    EXPECT_EQ(w->promptJson, "p");
    EXPECT_EQ(w->backUrl, "b");
    EXPECT_TRUE(w->isHtml);
    EXPECT_EQ(w->htmlContent, "<i>");
}

TEST_F(NativeApiTest, OptionsThatAreAbsentNullOrNotAnObjectGiveTheDefaults) {
    // The text "{}" is a JSON string and not an object, so it is not parsed a second time and
    // counts as no options.
    for (const char* args : {R"(["u"])", R"(["u",null])", R"(["u",5])", R"(["u","{}"])", R"(["u",[1]])"}) {
        call("o", "open", args);
        MainQueue::shared().drain();
        auto w = webWindow();
        ASSERT_TRUE(w) << args;
        EXPECT_EQ(w->orientationPreference, 3);
        EXPECT_TRUE(w->isFullScreen);
        EXPECT_EQ(w->topNotchHexColor, "#000000");
        EXPECT_FALSE(w->isHtml);
        EXPECT_EQ(w->promptJson, "");
        // Each round closes its window, since the next open would otherwise be refused and the old
        // window checked again. The ids repeat between rounds, which does no harm because only the
        // windows are examined here.
        call("c", "close", "[]");
        MainQueue::shared().drain();
    }
}

TEST_F(NativeApiTest, EmptyUrlIsRefusedAtOnceInBothModes) {
    call("e1", "open", R"(["",{}])");
    // HTML content does not stand in for the address: an empty url is refused even when there is a
    // page to show.
    call("e2", "open", R"(["",{"isHtml":true,"htmlContent":"<p>"}])");
    // Checked before the drain, because the refusal comes at once, unlike the answer to a
    // successful open.
    EXPECT_EQ(scripts(), (Strings{result("e1", 9, "Please provide url"), result("e2", 9, "Please provide url")}));
    MainQueue::shared().drain();
    EXPECT_FALSE(plugin()->webViewWindow());
    EXPECT_FALSE(shell->presentedViewController());
}

TEST_F(NativeApiTest, OpenWithoutATextUrlNeverAnswers) {
    int n = 0;
    // Each call has its own id, so an answer to any one of them would show up. The drain that
    // follows also rules out a late one.
    for (const char* args : {"[]", "[null]", "[5]", "[{}]", "[true]"}) call("n" + std::to_string(n++), "open", args);
    MainQueue::shared().drain();
    EXPECT_TRUE(scripts().empty());
    EXPECT_FALSE(plugin()->webViewWindow());
}

// No window was ever opened, yet close still succeeds, so a page may call it without knowing
// whether one is shown.
TEST_F(NativeApiTest, CloseAnswersOkWithoutMessageWithOrWithoutAWindow) {
    call("c1", "close", "[]");
    EXPECT_TRUE(scripts().empty());  // from the close task
    MainQueue::shared().drain();
    EXPECT_EQ(scripts(), Strings{result("c1", 1, nullptr)});
}

TEST_F(NativeApiTest, OpenThenCloseRunInOrderAndFireNoEvent) {
    // Both calls are queued before either runs. The window is presented and then dismissed in the
    // same drain, and the answers keep the order of the calls.
    call("o", "open", R"(["https://guest.example/"])");
    call("c", "close", "[]");
    MainQueue::shared().drain();
    EXPECT_EQ(scripts(), (Strings{result("o", 1, "Success native open"), result("c", 1, nullptr)}));
    EXPECT_EQ(count("present animated=1"), 1);
    EXPECT_EQ(count("dismiss animated=1"), 1);
    EXPECT_FALSE(plugin()->webViewWindow());
    EXPECT_FALSE(shell->presentedViewController());
    // The close event tells the page about a window that closed by itself. Here the page asked for
    // the close, so its own answer is enough and no event may follow.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& l) {
        return l.find("emitDocumentEvent") != std::string::npos;
    }));
}

TEST_F(NativeApiTest, SecondOpenWhileAWindowIsShownIsRefusedAndChangesNothing) {
    const char* refused = "A web window is already shown: close it before opening another";
    // One open per turn, and two queued in the same turn: the later one finds
    // the first presented either way.
    for (bool sameTurn : {false, true}) {
        SCOPED_TRACE(sameTurn ? "same turn" : "later turn");
        const std::string round = sameTurn ? "b" : "a";  // callback ids are answered once
        // The second round starts with the first round's answers already in the list, so the
        // comparison begins after them.
        const auto before = scripts().size();
        call("o1" + round, "open", R"(["https://one.example/"])");
        // In the first round the window is already up when the second open arrives. In the other
        // round both opens wait in the queue together, so the refusal has to be decided when the
        // task runs and not when the call comes in.
        if (!sameTurn) MainQueue::shared().drain();
        call("o2" + round, "open", R"(["https://two.example/",{"backUrl":"two.example"}])");
        MainQueue::shared().drain();
        const Strings all = scripts();
        const Strings answered(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(answered,
                  (Strings{result("o1" + round, 1, "Success native open"), result("o2" + round, 9, refused)}));
        auto shown = webWindow();
        ASSERT_TRUE(shown);
        // The refused open must not touch the first window: its address stays one.example.
        EXPECT_EQ(shown->urlToLoad, "https://one.example/");
        EXPECT_EQ(shell->presentedViewController(), shown);

        // close still reaches the shown window.
        call("c" + round, "close", "[]");
        MainQueue::shared().drain();
        EXPECT_FALSE(plugin()->webViewWindow());
        EXPECT_FALSE(shell->presentedViewController());
    }
    // Two rounds with one shown window each. Had a refused open been presented after all, this
    // count would be higher.
    EXPECT_EQ(count("present animated=1"), 2);
    EXPECT_EQ(count("dismiss animated=1"), 2);
}

TEST_F(NativeApiTest, OpenWhileTheShownWindowIsBeingDismissedShowsTheNewOne) {
    call("o1", "open", R"(["https://one.example/"])");
    MainQueue::shared().drain();
    // Close and open are queued together. The close task starts the dismissal, whose end is queued
    // behind the open task, so the open runs while the first window is still leaving. It must
    // count as a free place, not as a window already shown.
    call("c", "close", "[]");
    call("o2", "open", R"(["https://two.example/"])");
    MainQueue::shared().drain();
    EXPECT_EQ(scripts(), (Strings{result("o1", 1, "Success native open"), result("c", 1, nullptr),
                                  result("o2", 1, "Success native open")}));
    auto second = webWindow();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->urlToLoad, "https://two.example/");
    EXPECT_EQ(shell->presentedViewController(), second);
}

TEST_F(NativeApiTest, CloseHandlerFiresTheEventDismissesWithoutAnimationAndForgets) {
    call("o", "open", R"(["https://guest.example/"])");
    MainQueue::shared().drain();
    events.clear();
    // Calls the plug-in's close handler directly, without a tap, to separate what it does at once
    // from what it leaves to the queue.
    plugin()->handleWindowClosed();
    // The whole list is compared, so the event script cannot have run yet. The dismissal is not
    // animated here, unlike the one that the close action starts.
    EXPECT_EQ(events, Strings{"dismiss animated=0"});  // the event script comes in a later task
    EXPECT_FALSE(plugin()->webViewWindow());
    MainQueue::shared().drain();
    EXPECT_EQ(count(kEventScript), 1);
    // The plug-in writes this line when the event script has finished, so it appears only after
    // the drain.
    EXPECT_EQ(capture.outputLines(), Strings{"Success executing JavaScript"});
    EXPECT_FALSE(shell->presentedViewController());
}

TEST_F(NativeApiTest, FailedEventScriptWritesItsLine) {
    // Makes the evaluation fail with this text, which then has to reappear unchanged in the line
    // that the plug-in writes.
    main->setAutoCompleteEvaluations("ReferenceError: shell is not defined");
    plugin()->sendDocumentEvent("x", {{"k", 1}});
    MainQueue::shared().drain();
    EXPECT_EQ(count("evaluateJavaScript shell.emitDocumentEvent('x', {\"k\":1});"), 1);
    EXPECT_EQ(capture.outputLines(), Strings{"Error executing JavaScript: ReferenceError: shell is not defined"});
}

TEST_F(NativeApiTest, EventDataThatIsNotUtf8IsNotSent) {
    // The byte 0xff cannot occur in UTF-8, so the data cannot be written as JSON. The plug-in
    // reports that and evaluates no script, rather than handing the page damaged text.
    plugin()->sendDocumentEvent("x", {{"k", "\xff"}});
    MainQueue::shared().drain();
    EXPECT_TRUE(scripts().empty());
    EXPECT_EQ(capture.outputLines(), Strings{"Error: Unable to serialize eventData to JSON"});
}

TEST_F(NativeApiTest, SelfCloseFiresOneEventPerCloseSequence) {
    call("o", "open", R"(["https://guest.example/"])");
    MainQueue::shared().drain();
    auto w = webWindow();
    // Taps the window's own button, so the close starts in the window and reaches the plug-in
    // through onClose. The plug-in has forgotten the window as soon as this returns, before any
    // queued task runs.
    w->fabTapped();
    EXPECT_FALSE(plugin()->webViewWindow());
    MainQueue::shared().drain();
    EXPECT_EQ(count(kEventScript), 1);
    EXPECT_FALSE(shell->presentedViewController());

    // A second tap before the window has gone is a second close sequence.
    call("o2", "open", R"(["https://guest.example/"])");
    MainQueue::shared().drain();
    w = webWindow();
    w->fabTapped();
    // w keeps the window alive after the plug-in has dropped it, so the second tap still reaches a
    // living object. Events were not cleared, so the count goes from 1 to 3: one from the first
    // window and two from this one.
    w->fabTapped();
    MainQueue::shared().drain();
    EXPECT_EQ(count(kEventScript), 3);

    // A later close answers OK and does nothing else.
    events.clear();
    call("c", "close", "[]");
    MainQueue::shared().drain();
    // The answer is the only event: with no window left there is nothing to dismiss, and no close
    // event is sent.
    EXPECT_EQ(events, Strings{result("c", 1, nullptr)});
}

// Plug-in and window hold each other while the window is shown: one keeps the window, the other a
// handler back. Each way of closing must break that ring, or neither would ever be freed.
TEST_F(NativeApiTest, WindowAndPluginAreReleasedOnceTheCycleIsBroken) {
    for (const char* how : {"close", "tap", "backUrl"}) {
        call("o", "open", R"(["https://guest.example/",{"backUrl":"back.example"}])");
        MainQueue::shared().drain();
        // Weak pointers only: a shared one kept here would hold the window alive and make the
        // check below fail.
        std::weak_ptr<WebviewViewController> w = webWindow();
        std::weak_ptr<NativeApi> api = plugin();
        if (std::string(how) == "close") call("c", "close", "[]");
        if (std::string(how) == "tap") w.lock()->fabTapped();
        // Going to the host named in backUrl closes the window as well, so this navigation takes
        // the place of a tap.
        if (std::string(how) == "backUrl") ScriptableEngine::of(*w.lock()->webView)->injectNavigation("https://back.example/");
        MainQueue::shared().drain();
        EXPECT_TRUE(w.expired()) << how;

        // The shell's main view controller keeps the plug-in; with it gone, so is the plug-in.
        window->setRootViewController(nullptr);
        shell.reset();
        MainQueue::shared().drain();
        EXPECT_TRUE(api.expired()) << how;

        // The next round needs a living shell and plug-in again. Only the window is reused, and
        // the engine pointer is fetched anew because the old one went with the old shell.
        shell = std::make_shared<shell::ShellViewController>(bundle.path());
        shell->setStartPage(kOrigin);
        window->setRootViewController(shell);
        MainQueue::shared().drain();
        main = ScriptableEngine::of(*shell->webView());
        main->setAutoCompleteEvaluations(std::nullopt);
    }
}

// The plug-in on its own, with a recording CommandDelegate and no shell.
class RecordingChannel : public loopview::CommandDelegate {
public:
    // Turns an answer into one line of id, status and message, such as "x 1 Success native open".
    // Anything but Reject counts as success, and a value that is not a text is written as
    // "(none)".
    void send(const std::string& id, loopview::Answer answer, boost::json::value value) override {
        const auto status = answer == loopview::Answer::Reject ? CommandStatus::Error : CommandStatus::OK;
        sent.push_back(id + " " + std::to_string(static_cast<int>(status)) + " " +
                       (value.is_string() ? std::string(value.get_string()) : "(none)"));
    }
    Strings sent;
};

TEST_F(NativeApiTest, WithoutAMainViewControllerTheWindowIsHeldNotPresentedAndOkStillSent) {
    auto channel = std::make_shared<RecordingChannel>();
    auto api = std::make_shared<NativeApi>();
    // The call is built by hand and handed straight to the plug-in, past the bridge, so the answer
    // can only arrive through the channel.
    api->open(loopview::Call("NativeApi", "open", boost::json::array{"https://guest.example/"}, "x", channel));
    EXPECT_TRUE(channel->sent.empty());
    MainQueue::shared().drain();
    EXPECT_EQ(channel->sent, Strings{"x 1 Success native open"});
    // With nothing to present it on, the window is still created and kept, and the page is told of
    // success all the same.
    ASSERT_TRUE(api->webViewWindow());
    EXPECT_FALSE(api->webViewWindow()->presentingViewController());
    EXPECT_EQ(count("present animated=1"), 0);

    // No engine: the event is dropped silently, and the window forgotten.
    api->handleWindowClosed();
    MainQueue::shared().drain();
    EXPECT_FALSE(api->webViewWindow());
    EXPECT_TRUE(capture.outputLines().empty());
}

TEST_F(NativeApiTest, ActionsAreInTheClassOrder) {
    NativeApi api;
    // The position of each action is part of the check, so adding or moving one means changing
    // this test too.
    ASSERT_EQ(api.actions().size(), 3u);
    EXPECT_EQ(api.actions()[0].first, "nativeAction");
    EXPECT_EQ(api.actions()[1].first, "open");
    EXPECT_EQ(api.actions()[2].first, "close");
}

} // namespace

TEST_F(NativeApiTest, AReloadedPageClosesTheWindowAsCloseDoesAndLoadsTheSameAddressAgain) {
    call("o", "open", R"(["https://guest.example/"])");
    MainQueue::shared().drain();
    events.clear();
    // Counted before the reload, so that the comparison below shows exactly one new load, neither
    // none nor two.
    const auto loadsBefore = eventsStartingWith("loadRequest ").size();
    shell->reloadPage();
    MainQueue::shared().drain();
    EXPECT_EQ(count("dismiss animated=1"), 1);
    EXPECT_FALSE(plugin()->webViewWindow());
    EXPECT_FALSE(shell->presentedViewController());
    const auto loads = eventsStartingWith("loadRequest ");
    ASSERT_EQ(loads.size(), loadsBefore + 1);
    // Only the start of the line is compared, since the record may hold more after the address.
    EXPECT_TRUE(loads.back().starts_with(std::string("loadRequest ") + kOrigin)) << loads.back();
    // The page that would receive the close event is being replaced, so none may be sent although
    // a window did close.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& l) {
        return l.find("emitDocumentEvent") != std::string::npos;
    }));
}

TEST_F(NativeApiTest, TheMainPagesProcessEndingClosesTheWindowAsAReloadDoes) {
    call("o", "open", R"(["https://guest.example/"])");
    MainQueue::shared().drain();
    events.clear();
    const auto loadsBefore = eventsStartingWith("loadRequest ").size();
    // Reports the crash to the web view as its engine would. The shell must then load the page
    // again by itself, with no call to reloadPage.
    shell->webView()->engineWebContentProcessDidTerminate(platform::web::WebProcessTermination::Crashed);
    MainQueue::shared().drain();
    // The window belonged to the page that died and nothing could close it from there any more, so
    // it goes with the page, animated as for the close action.
    EXPECT_EQ(count("dismiss animated=1"), 1);
    EXPECT_FALSE(plugin()->webViewWindow());
    EXPECT_EQ(eventsStartingWith("loadRequest ").size(), loadsBefore + 1) << "the main page was not reloaded";
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& l) {
        return l.find("emitDocumentEvent") != std::string::npos;
    })) << "the close event went to a page that is gone";
}
