/*
 * Feeds synthetic touches to a window and checks how a button and its pan recognizer share them.
 * One target object receives both the control events and the pan callbacks and appends to the
 * fixture's event list, so a single vector shows their relative order. Once a drag begins, the
 * button's touch is cancelled; a touch that never gets that far stays a tap.
 */
#include "UiFixture.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/TouchInput.hpp"

using namespace platform::ui;

namespace {

class Target {
public:
    std::vector<std::string>* log = nullptr;
    void tapped() { log->push_back("tap"); }
    void cancelled() { log->push_back("touch-cancel"); }
    // Logs the numeric state and the x translation cut to an int, so "2:15" is a change 15 points
    // to the right of the reference point. Movement in y is not logged.
    void handlePan(PanGestureRecognizer& r) {
        auto t = r.translationInView(r.view().get());
        log->push_back(std::to_string(static_cast<int>(r.state())) + ":" + std::to_string(static_cast<int>(t.x)));
        // Runs after the log line and not in the began state, so the beginning distance still
        // counts in the first change that follows.
        if (r.state() == GestureRecognizerState::Changed && resetTranslation) r.setTranslation({0, 0}, r.view().get());
    }
    bool resetTranslation = false;
};

class Gestures : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto root = show();
        // Must be set before a touch arrives, since the callbacks dereference log without a check.
        target->log = &events;
        button->setFrame(Rect::make(100, 100, 60, 60));
        button->addTarget(target, &Target::tapped, ControlEvent::TouchUpInside);
        button->addTarget(target, &Target::cancelled, ControlEvent::TouchCancel);
        pan = PanGestureRecognizer::withTarget(target, &Target::handlePan);
        button->addGestureRecognizer(pan);
        root->view()->addSubview(button);
    }
    std::shared_ptr<Target> target = std::make_shared<Target>();
    std::shared_ptr<Button> button = Button::buttonWithType(ButtonType::Custom);
    std::shared_ptr<PanGestureRecognizer> pan;
};

// States: 1 began, 2 changed, 3 ended, 4 cancelled. Steps of 5 points: the
// second step reaches the 10-point threshold.
TEST_F(Gestures, DragBeginsPastTheThresholdAndIsNeverATap) {
    // The moves reach x = 115, 120, 125, 130 and 135. The first is 5 points and logs nothing, the
    // second begins the pan at 10, and lifting the finger repeats the last value, 25.
    TouchInput(window).drag({110, 110}, {135, 110}, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"1:10", "touch-cancel", "2:15", "2:20", "2:25", "3:25"}));
    EXPECT_EQ(pan->state(), GestureRecognizerState::Ended);
}

TEST_F(Gestures, SetTranslationResetsTheReferencePoint) {
    target->resetTranslation = true;
    TouchInput(window).drag({110, 110}, {135, 110}, 5);
    // The first change still reports 15 because beginning did not reset. Each change then resets,
    // so the next ones report 5, and the end reports 0 because the finger lifts where it last
    // moved.
    EXPECT_EQ(events, (std::vector<std::string>{"1:10", "touch-cancel", "2:15", "2:5", "2:5", "3:0"}));
}

TEST_F(Gestures, ShortMoveFailsWithoutActionAndStillTaps) {
    TouchInput touch(window);
    touch.down({110, 110});
    // A move of (3, 4) is 5 points long, under the threshold, so the pan fails when the finger
    // lifts and the button keeps its touch.
    touch.move({113, 114});
    touch.up({113, 114});
    EXPECT_EQ(pan->state(), GestureRecognizerState::Failed);
    EXPECT_EQ(events, (std::vector<std::string>{"tap"}));
}

TEST_F(Gestures, TapFiresTouchUpInsideOnce) {
    TouchInput(window).tap({130, 130});
    EXPECT_EQ(events, (std::vector<std::string>{"tap"}));
    events.clear();
    TouchInput(window).tap({300, 300});  // elsewhere
    EXPECT_TRUE(events.empty());
}

TEST_F(Gestures, CancelledDragReportsCancelled) {
    TouchInput touch(window);
    touch.down({110, 110});
    // One 20-point move crosses the threshold at once, so the pan begins with the full 20.
    touch.move({130, 110});
    touch.cancel();
    EXPECT_EQ(events, (std::vector<std::string>{"1:20", "touch-cancel", "4:20"}));
}

TEST_F(Gestures, SimulateSetsStateAndTranslation) {
    pan->simulate(GestureRecognizerState::Changed, {7, 3});
    EXPECT_EQ(events, (std::vector<std::string>{"2:7"}));
    EXPECT_EQ(pan->translationInView(nullptr), (Point{7, 3}));
    pan->setTranslation({0, 0}, nullptr);
    EXPECT_EQ(pan->translationInView(nullptr), (Point{0, 0}));
}

} // namespace
