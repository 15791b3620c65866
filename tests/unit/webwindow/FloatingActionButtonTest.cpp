/*
 * Tests the floating button's geometry and gestures: the clamp, dragging, snapping to a side, the
 * return to rest after rotation, and touches. The fixture presents a window on a device with
 * uneven insets, finds the pan recogniser on the button and begins a drag. Tests then feed it
 * states and translations and compare the button's position with sums written out from the screen
 * size, the insets, the button's half size of 30 and a gap of 2.
 */
#include "unit/webwindow/WindowFixture.hpp"

#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/TouchInput.hpp"
#include "webwindow/FloatingActionButton.hpp"

using namespace app;

namespace {

using namespace platform::ui;
using State = GestureRecognizerState;

TEST(FabClamp, LowerLimitFirstThenUpperSoAnEmptyRangeGivesTheUpper) {
    struct Case {
        double c, lo, hi, expected;
    };
    // With lo 10 and hi 0, 5 is first raised to 10 and then lowered to 0. Taking the limits the
    // other way round would give 10.
    for (auto [c, lo, hi, expected] : {Case{5, 0, 10, 5}, Case{-1, 0, 10, 0}, Case{0, 0, 10, 0}, Case{11, 0, 10, 10},
                                       Case{5, 10, 0, 0}, Case{20, 10, 0, 0}}) {
        EXPECT_EQ(fab::clamp(c, lo, hi), expected) << c << " in " << lo << ".." << hi;
    }
}

// A device whose four safe-area insets all differ (430 x 932; 59 top, 16
// left, 48 bottom, 40 right in portrait), so each limit and each snap target
// shows which inset it took.
const DeviceProfile kUnevenInsets{"uneven-insets", {430, 932}, 59, {59, 16, 48, 40}, {0, 59, 32, 44}, "17.0"};

class PanTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The profile must be set before the window is made, as the layout and the expected
        // numbers depend on its insets.
        useProfile(kUnevenInsets);
        controller = make();
        present(controller);
        button = controller->floatingActionButton;
        pan = std::dynamic_pointer_cast<PanGestureRecognizer>(button->gestureRecognizers().at(0));
        ASSERT_TRUE(pan);
        rest = button->center();
        pan->simulate(State::Began, {0, 0});
    }

    // dx and dy are the movement since the last change, because the handler sets the translation
    // back to zero each time.
    void change(double dx, double dy) { pan->simulate(State::Changed, {dx, dy}); }

    std::shared_ptr<WebviewViewController> controller;
    std::shared_ptr<Button> button;
    std::shared_ptr<PanGestureRecognizer> pan;
    Point rest;
    // Limits of the centre: insets plus half the 60-point button.
    static constexpr double minX = 16 + 30, maxX = 430 - 40 - 30, minY = 59 + 30, maxY = 932 - 48 - 30;
};

TEST_F(PanTest, ButtonStartsAtRestAndAChangeMovesItAndResetsTheTranslation) {
    // Works out at (398, 439.5): the safe area runs from 59 to 884, so its middle is 471.5. The
    // resting x is measured from the screen's edge and ignores the right inset of 40, unlike the
    // snap.
    EXPECT_EQ(rest, (Point{430 - 2 - 30, (59 + (932 - 48 - 59) / 2.0) - 2 - 30}));
    change(-40, 25);
    EXPECT_EQ(button->center(), (Point{rest.x - 40, rest.y + 25}));
    EXPECT_EQ(pan->translationInView(controller->view().get()), (Point{0, 0}));
    change(-10, 0);  // each change moves by the movement since the last one
    EXPECT_EQ(button->center(), (Point{rest.x - 50, rest.y + 25}));
}

TEST_F(PanTest, DragIsClampedAtEachSafeAreaLimit) {
    // The centre stays within x 46 to 360 and y 89 to 854; moves of 5000 overshoot either way.
    change(0, -5000);
    EXPECT_EQ(button->center().y, minY);
    EXPECT_EQ(button->frame().minY(), 59);  // top edge on the safe area's top
    change(0, 5000);
    EXPECT_EQ(button->center().y, maxY);
    change(-5000, 0);
    EXPECT_EQ(button->center().x, minX);
    change(5000, 0);
    EXPECT_EQ(button->center().x, maxX);
}

TEST_F(PanTest, MovementSwallowedByALimitIsLost) {
    change(0, -5000);
    ASSERT_EQ(button->center().y, minY);
    change(0, 15);  // coming back moves at once
    EXPECT_EQ(button->center().y, minY + 15);
}

TEST_F(PanTest, EndSnapsToTheNearerSideInA03SecondAnimation) {
    const double screen = Screen::main().bounds().width();
    ASSERT_EQ(screen, 430);
    struct Case {
        double centreX, targetX;
    };
    // The middle is 215. A centre of 216 snaps right to 358; 215 itself and 214 snap left to 48.
    for (auto [centreX, targetX] : {Case{screen / 2 + 1, 430 - 40 - 2 - 30}, Case{screen / 2, 16 + 2 + 30},
                                    Case{screen / 2 - 1, 16 + 2 + 30}, Case{maxX, 430 - 40 - 2 - 30}}) {
        change(centreX - button->center().x, 0);
        ASSERT_EQ(button->center().x, centreX);
        const double y = button->center().y;
        Animator::shared().clearHistory();
        pan->simulate(State::Ended, {80, 80});  // the end's own translation is not applied
        EXPECT_EQ(button->center(), (Point{targetX, y})) << centreX;
        ASSERT_FALSE(Animator::shared().history().empty());
        const auto& record = Animator::shared().history().back();
        EXPECT_EQ(record.kind, AnimationRecord::Kind::Block);
        EXPECT_EQ(record.duration, 0.3);
        EXPECT_FALSE(record.changes.empty());
        pan->simulate(State::Began, {0, 0});
    }
}

TEST_F(PanTest, SnapClampsTheHeightIntoTheSafeArea) {
    // setCenter bypasses the drag's clamp, so the end has to raise y from 10 to 89 itself; x 100
    // lies left of 215 and goes to 48.
    button->setCenter({100, 10});
    pan->simulate(State::Ended, {0, 0});
    EXPECT_EQ(button->center(), (Point{16 + 2 + 30, minY}));
}

TEST_F(PanTest, CancelledOrFailedDragStaysWhereTheLastChangePutIt) {
    change(-100, 40);
    const Point moved = button->center();
    Animator::shared().clearHistory();
    for (State state : {State::Cancelled, State::Failed, State::Began}) {
        pan->simulate(state, {50, 50});
        EXPECT_EQ(button->center(), moved);
    }
    EXPECT_TRUE(Animator::shared().history().empty());
}

TEST_F(PanTest, RecogniserWithoutAViewIsIgnored) {
    PanGestureRecognizer detached([](PanGestureRecognizer&) {});
    controller->handlePan(detached);
    EXPECT_EQ(button->center(), rest);
}

TEST_F(PanTest, LayoutPassAfterRotationReturnsTheButtonToRest) {
    change(-200, -200);
    pan->simulate(State::Ended, {0, 0});
    ASSERT_NE(button->center(), rest);
    ASSERT_TRUE(Device::rotateTo(InterfaceOrientation::LandscapeLeft));
    MainQueue::shared().drain();
    const auto& rootView = *controller->view();
    EXPECT_EQ(button->frame(),
              Rect::make(rootView.bounds().width() - 2 - 60, rootView.safeAreaFrame().midY() - 2 - 60, 60, 60));
    ASSERT_TRUE(Device::rotateTo(InterfaceOrientation::Portrait));
    MainQueue::shared().drain();
    EXPECT_EQ(button->center(), rest);
}

// Real touches: a drag never counts as a tap; a tap runs fabTapped once.
TEST_F(PanTest, TouchesDragTheButtonOrTapIt) {
    int closes = 0;
    controller->onClose = [&closes] { ++closes; };
    // Ends the drag that SetUp began, so the recogniser can follow the touches from the start.
    pan->simulate(State::Failed, {0, 0});
    const Point start = button->frameInWindow().origin;
    const Point inside{start.x + 30, start.y + 30};
    TouchInput touch(window);
    touch.drag(inside, {inside.x - 150, inside.y + 100});
    EXPECT_EQ(closes, 0);
    EXPECT_NE(button->center(), rest);

    // Read again because the drag and its snap have moved the button.
    const Point now = button->frameInWindow().origin;
    touch.tap({now.x + 30, now.y + 30});
    EXPECT_EQ(closes, 1);
}

} // namespace
