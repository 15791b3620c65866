/*
 * Pins down how view controllers are presented, dismissed and rotated. A request that can start at
 * once links the controllers and adds the view, while the end of the transition and its completion
 * arrive later through the animator, by default from the main queue. Most tests therefore make a
 * request, check the state in between, drain, and check the result and the order of events.
 * Requests that overlap a running transition are joined, delayed or refused, depending on what is
 * under way. The rotation tests show which controller's orientation mask decides and when it takes
 * effect.
 */
#include "UiFixture.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/AlertController.hpp"

using namespace platform::ui;

namespace {

// Counts loads, so a test can tell a single load from a repeated or missing one.
class Counting : public ViewController {
public:
    int loads = 0;
    void viewDidLoad() override { ++loads; }
};

using Presentation = UiTest;

TEST_F(Presentation, ViewLoadsLazilyWithOneViewDidLoad) {
    auto vc = std::make_shared<Counting>();
    EXPECT_FALSE(vc->isViewLoaded());
    // The first call creates the view and triggers viewDidLoad; the second must return the same
    // view without loading again.
    vc->view();
    vc->view();
    EXPECT_EQ(vc->loads, 1);
    // The controller is in no window here, yet its view already has the size of the phone's
    // screen.
    EXPECT_EQ(vc->view()->frame(), Rect::make(0, 0, 390, 844));
}

TEST_F(Presentation, PresentAndDismissFinishOnTheMainQueueInOrder) {
    auto root = show();
    auto vc = std::make_shared<Counting>();
    root->presentViewController(vc, false, [&] { events.push_back("presented"); });
    // Requested: linked, loaded, over the whole window, not finished.
    EXPECT_EQ(vc->loads, 1);
    EXPECT_EQ(root->presentedViewController(), vc);
    EXPECT_EQ(vc->presentingViewController(), root);
    EXPECT_TRUE(vc->isBeingPresented());
    // The last subview is the topmost, so the new view covers the root's.
    EXPECT_EQ(window->subviews().back(), vc->view());
    EXPECT_EQ(vc->view()->frame(), window->bounds());
    EXPECT_TRUE(events.empty());
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"presented"}));
    EXPECT_FALSE(vc->isBeingPresented());

    // Called on the presented controller itself, which has nothing above it, so it is the one that
    // goes away.
    vc->dismissViewControllerAnimated(true, [&] {
        events.push_back("dismissed");
        // Links and views are gone before completions run.
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(vc->presentingViewController(), nullptr);
        EXPECT_EQ(vc->view()->superview(), nullptr);
    });
    EXPECT_TRUE(vc->isBeingDismissed());
    // The single entry is still "presented"; the dismissal has begun but its completion has not
    // run.
    EXPECT_EQ(events.size(), 1u);
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"presented", "dismissed"}));

    const auto& h = Animator::shared().history();
    // Each transition leaves one record, whether animated or not. The unanimated presentation also
    // needed a drain to finish, so the flag does not make it immediate.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].kind, AnimationRecord::Kind::Present);
    EXPECT_FALSE(h[0].animated);
    EXPECT_EQ(h[1].kind, AnimationRecord::Kind::Dismiss);
    EXPECT_TRUE(h[1].animated);
    // The record refers to the controller weakly, so the lock succeeds here because vc still owns
    // it.
    EXPECT_EQ(h[1].controller.lock(), vc);
}

TEST_F(Presentation, HostSchedulerDecidesWhenTransitionsFinish) {
    auto root = show();
    std::vector<Animator::Finish> pending;
    // With a scheduler installed, the host owns the finish callback and decides when to call it.
    // The lambda refers to the local pending vector, so it must not be called after this test; the
    // fixture's teardown replaces it.
    Animator::shared().setScheduler([&](const AnimationRecord&, Animator::Finish f) { pending.push_back(f); });
    auto vc = std::make_shared<ViewController>();
    root->presentViewController(vc, true, [&] { events.push_back("presented"); });
    // Draining no longer ends the transition, because the finish callback is held in pending.
    drain();
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(pending.size(), 1u);
    // Calling the stored callback ends the transition and runs the completion directly, with no
    // further drain.
    pending[0]();
    EXPECT_EQ(events, (std::vector<std::string>{"presented"}));
}

TEST_F(Presentation, ChainDismissFromTheRootTakesEverythingAbove) {
    auto root = show();
    auto a = std::make_shared<ViewController>(), b = std::make_shared<ViewController>();
    root->presentViewController(a, false, {});
    drain();
    a->presentViewController(b, false, {});
    drain();
    EXPECT_EQ(root->topMostController(), b);
    // One view each for the root, a and b, since presenters stay in the window.
    EXPECT_EQ(window->subviews().size(), 3u);
    // The root has no presenter of its own, so it stays while a and b both go. The completion runs
    // once for the whole chain, not once per controller.
    root->dismissViewControllerAnimated(false, [&] { events.push_back("done"); });
    drain();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(root->topMostController(), root);
    EXPECT_EQ(b->presentingViewController(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(Presentation, DismissOnAControllerShowingAnAlertDismissesBoth) {
    auto root = show();
    auto a = std::make_shared<ViewController>();
    root->presentViewController(a, false, {});
    drain();
    auto alert = AlertController::alertControllerWithTitle("t", "m", AlertControllerStyle::Alert);
    a->presentViewController(alert, true, {});
    drain();
    // Here a is both presented by the root and presenting the alert. The alert does not absorb the
    // call: it goes, and a goes with it.
    a->dismissViewControllerAnimated(true, [&] { events.push_back("done"); });
    drain();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(alert->presentingViewController(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(Presentation, DismissOnARootShowingAnAlertDismissesTheAlert) {
    auto root = show();
    auto alert = AlertController::alertControllerWithTitle(std::nullopt, std::nullopt, AlertControllerStyle::Alert);
    root->presentViewController(alert, false, {});
    drain();
    // Nothing presents the root, so the same call made here removes just the alert and leaves the
    // root in place.
    root->dismissViewControllerAnimated(false, {});
    drain();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(Presentation, DismissDuringThePresentationRunsAfterItFinishes) {
    auto root = show();
    auto vc = std::make_shared<ViewController>();
    root->presentViewController(vc, true, [&] { events.push_back("presented"); });
    vc->dismissViewControllerAnimated(true, [&] { events.push_back("dismissed"); });
    // The presentation has not finished, so the dismissal is held back and has not started yet.
    EXPECT_FALSE(vc->isBeingDismissed());
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Two records show that the early dismissal neither replaced nor cut short the presentation.
    EXPECT_EQ(Animator::shared().history().size(), 2u);
}

TEST_F(Presentation, SecondDismissalJoinsTheOneUnderWay) {
    auto root = show();
    auto vc = std::make_shared<ViewController>();
    root->presentViewController(vc, false, {});
    drain();
    // Forgets the presentation's record, so the count at the end covers dismissals alone.
    Animator::shared().clearHistory();
    vc->dismissViewControllerAnimated(true, [&] { events.push_back("first"); });
    // Joins the dismissal already running: its own animated flag starts nothing new, and its
    // completion is queued behind the first.
    vc->dismissViewControllerAnimated(false, [&] { events.push_back("second"); });
    // A request made through the presenter joins as well, because the controller it would remove
    // is already leaving.
    root->dismissViewControllerAnimated(false, [&] { events.push_back("third"); });
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(Animator::shared().history().size(), 1u);
}

TEST_F(Presentation, PresentingWhilePresentingIsRefusedWithOneLine) {
    auto root = show();
    // Deliberately not drained, so this presentation is still running when the next one is
    // requested.
    root->presentViewController(std::make_shared<ViewController>(), false, {});
    // Starts capturing after the first request, so the single line counted below belongs to the
    // refusal.
    platform::log::Capture capture;
    auto other = std::make_shared<ViewController>();
    root->presentViewController(other, false, [&] { events.push_back("other"); });
    drain();
    // A refused presentation drops its completion; it is neither called nor kept for later.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(other->presentingViewController(), nullptr);
    EXPECT_EQ(capture.systemLines().size(), 1u);
}

TEST_F(Presentation, PresentingWhileTheCurrentOneIsBeingDismissedWaitsForIt) {
    auto root = show();
    auto first = std::make_shared<ViewController>(), second = std::make_shared<ViewController>();
    root->presentViewController(first, false, {});
    drain();
    first->dismissViewControllerAnimated(true, [&] { events.push_back("dismissed"); });
    // The root still has first attached, but that one is leaving, so the request waits instead of
    // being refused as it is during a presentation.
    root->presentViewController(second, true, [&] { events.push_back("presented"); });
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"dismissed", "presented"}));
    EXPECT_EQ(root->presentedViewController(), second);
}

TEST_F(Presentation, DismissWithNothingToDismissCompletesOnTheNextTurn) {
    auto root = show();
    root->dismissViewControllerAnimated(true, [&] { events.push_back("done"); });
    // Even with nothing to do, the completion is not called from inside the request, so callers
    // see the same order as after a real dismissal.
    EXPECT_TRUE(events.empty());
    drain();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(Presentation, RotationAsksTheTopMostNonAlertController) {
    struct Portrait : ViewController {
        InterfaceOrientationMask supportedInterfaceOrientations() const override { return OrientationMask::Portrait; }
    };
    auto root = show();
    EXPECT_TRUE(Device::rotateTo(InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(Device::rotateTo(InterfaceOrientation::Portrait));
    // The default mask accepts both turns above but not upside down on the phone.
    EXPECT_FALSE(Device::rotateTo(InterfaceOrientation::PortraitUpsideDown));  // the default mask

    auto portrait = std::make_shared<Portrait>();
    root->presentViewController(portrait, false, {});
    drain();
    // Puts an alert on top of the portrait-only controller. Its mask must not count, or the alert
    // would unlock rotation for the screen beneath.
    portrait->presentViewController(
        AlertController::alertControllerWithTitle("t", std::nullopt, AlertControllerStyle::Alert), false, {});
    drain();
    EXPECT_FALSE(Device::rotateTo(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(Device::orientation(), InterfaceOrientation::Portrait);
    // A refused turn leaves the window's size unchanged as well as the orientation.
    EXPECT_EQ(window->frame(), Rect::make(0, 0, 390, 844));

    // Takes the alert away together with the portrait-only controller, so the root's mask decides
    // again.
    portrait->dismissViewControllerAnimated(false, {});
    drain();
    EXPECT_TRUE(Device::rotateTo(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(window->frame(), Rect::make(0, 0, 844, 390));
    EXPECT_EQ(root->view()->frame(), Rect::make(0, 0, 844, 390));
    // Order is top, left, bottom, right. In landscape the phone's 47-point inset applies to both
    // sides, and the bottom inset is 21 instead of 34.
    EXPECT_EQ(Device::safeAreaInsets(), (EdgeInsets{0, 47, 21, 47}));
}

TEST_F(Presentation, TheDesktopProfileFollowsTheWindowsSizeAndNeverTurns) {
    struct Landscape : ViewController {
        InterfaceOrientationMask supportedInterfaceOrientations() const override { return OrientationMask::Landscape; }
    };
    EXPECT_FALSE(Device::resizeScreen({800, 600}));  // a phone keeps its size
    // Selected before the window is created, so the window starts with the desktop size of
    // 1024x768.
    Device::useProfile(*Device::named("desktop"));
    auto root = show();
    EXPECT_EQ(window->frame(), Rect::make(0, 0, 1024, 768));
    EXPECT_EQ(Device::statusBarHeight(), 0);
    EXPECT_EQ(Device::safeAreaInsets(), (EdgeInsets{0, 0, 0, 0}));

    auto landscape = std::make_shared<Landscape>();
    root->presentViewController(landscape, false, {});
    drain();
    EXPECT_EQ(Device::orientation(), InterfaceOrientation::Portrait);  // no turning a desktop window
    EXPECT_FALSE(Device::rotateTo(InterfaceOrientation::LandscapeLeft));

    // Resizing reaches the window and both controllers' views, including the root's, which lies
    // beneath the presented one.
    EXPECT_TRUE(Device::resizeScreen({1280, 640}));
    for (const auto& frame : {window->frame(), root->view()->frame(), landscape->view()->frame()})
        EXPECT_EQ(frame, Rect::make(0, 0, 1280, 640));
    EXPECT_EQ(Device::screenSize(), (Size{1280, 640}));
    // A zero width is refused, and the previous size stays in force.
    EXPECT_FALSE(Device::resizeScreen({0, 640}));
    EXPECT_EQ(Device::screenSize(), (Size{1280, 640}));
}

TEST_F(Presentation, ALandscapeOnlyScreenTurnsTheInterfaceAndTheAppTurnsBackAfterIt) {
    struct Landscape : ViewController {
        InterfaceOrientationMask supportedInterfaceOrientations() const override { return OrientationMask::Landscape; }
    };
    auto root = show();
    auto landscape = std::make_shared<Landscape>();
    root->presentViewController(landscape, true, {});
    // Turned when the presentation is requested, so the screen comes up laid out for it.
    EXPECT_EQ(Device::orientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(landscape->view()->frame(), Rect::make(0, 0, 844, 390));
    drain();
    // While the landscape-only controller is on top, its mask refuses a turn to portrait.
    EXPECT_FALSE(Device::rotateTo(InterfaceOrientation::Portrait));

    landscape->dismissViewControllerAnimated(true, {});
    EXPECT_EQ(Device::orientation(), InterfaceOrientation::LandscapeLeft);  // until the dismissal has played
    drain();
    EXPECT_EQ(Device::orientation(), InterfaceOrientation::Portrait);  // the way the device is held
    // The root's view, covered until now, is laid out again for the portrait size.
    EXPECT_EQ(root->view()->frame(), Rect::make(0, 0, 390, 844));
}

} // namespace
