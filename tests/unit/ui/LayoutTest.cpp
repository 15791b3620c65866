/*
 * Compares frames produced by layout constraints with values worked out by hand. The parameterised
 * test picks a device profile, shows a controller that installs its constraints in viewDidLoad,
 * then rotates the device and reads the frames. Two further tests build small hierarchies and let
 * a layout pass run, either by draining the main queue or by calling layoutIfNeeded, and the last
 * one checks safe-area insets. The profile has to be selected before the window is created,
 * because the window takes its size from it.
 */
#include "support/CaseName.hpp"
#include "UiFixture.hpp"

#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Layout.hpp"

using namespace platform::ui;

namespace {

// The three constraint sets the web window uses: a page pinned to all edges,
// a top strip (constant height, root's width x1, top and centre X to the
// root's) and a 60x60 button (trailing -2 to the root, bottom -2 to the
// safe-area guide's centre Y).
class WindowLikeController : public ViewController {
public:
    std::shared_ptr<View> page = View::create();
    std::shared_ptr<View> strip = View::create();
    std::shared_ptr<Button> button = Button::buttonWithType(ButtonType::Custom);
    InterfaceOrientationMask mask = OrientationMask::All;

    // Rotation asks the controller for this mask, so the default of all orientations lets the
    // landscape cases turn.
    InterfaceOrientationMask supportedInterfaceOrientations() const override { return mask; }

    // Runs once, when the view loads, so the constraints made here have to give the right frames
    // after later rotations too. The button is added last and therefore lies above the page and
    // the strip.
    void viewDidLoad() override {
        auto root = view();
        page->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(page);
        root->addSubview(strip);
        strip->setTranslatesAutoresizingMaskIntoConstraints(false);
        strip->heightAnchor().constraintEqualToConstant(Application::shared().statusBarFrame().height())->setActive(true);
        // The width is tied to the root rather than fixed, so the strip grows from 390 to 844 when
        // the phone turns, although its height stays constant.
        strip->widthAnchor().constraintEqualToAnchor(root->widthAnchor(), 1.0, 0)->setActive(true);
        strip->topAnchor().constraintEqualToAnchor(root->topAnchor())->setActive(true);
        strip->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor())->setActive(true);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(button);
        LayoutConstraint::activateConstraints({
            page->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            page->leftAnchor().constraintEqualToAnchor(root->leftAnchor()),
            page->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            page->rightAnchor().constraintEqualToAnchor(root->rightAnchor()),
        });
        // Offsets are added to the other anchor, so negative ones move left and up. On a 390-wide
        // root the trailing edge lands at 388, and with a width of 60 the button starts at x =
        // 328.
        LayoutConstraint::activateConstraints({
            button->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -2.0),
            button->bottomAnchor().constraintEqualToAnchor(root->safeAreaLayoutGuide().centerYAnchor(), -2.0),
            button->widthAnchor().constraintEqualToConstant(60.0),
            button->heightAnchor().constraintEqualToConstant(60.0),
        });
    }
};

// One row of the table: the profile to select, the orientation to turn to, and the frames expected
// after the turn.
struct LayoutCase {
    const char* profile;
    InterfaceOrientation orientation;
    Rect page, strip, button;
};

// Button y = safe-area mid-Y - 2 - 60; x = width - 2 - 60. The strip keeps
// the status-bar height read at load (portrait).
const LayoutCase kCases[] = {
    {"phone", InterfaceOrientation::Portrait, Rect::make(0, 0, 390, 844), Rect::make(0, 0, 390, 47),
     Rect::make(328, 47 + 763 / 2.0 - 62, 60, 60)},
    {"phone", InterfaceOrientation::LandscapeLeft, Rect::make(0, 0, 844, 390), Rect::make(0, 0, 844, 47),
     Rect::make(782, 369 / 2.0 - 62, 60, 60)},
    {"large-insets", InterfaceOrientation::Portrait, Rect::make(0, 0, 430, 932), Rect::make(0, 0, 430, 59),
     Rect::make(368, 59 + 825 / 2.0 - 62, 60, 60)},
    {"large-insets", InterfaceOrientation::LandscapeRight, Rect::make(0, 0, 932, 430), Rect::make(0, 0, 932, 59),
     Rect::make(870, 398 / 2.0 - 62, 60, 60)},
    {"iphone-8", InterfaceOrientation::LandscapeLeft, Rect::make(0, 0, 667, 375), Rect::make(0, 0, 667, 20),
     Rect::make(605, 375 / 2.0 - 62, 60, 60)},
};

// Joins the shared reset and window helpers with gtest's parameter access. Tests that take no
// parameter use the alias below instead.
class Solver : public UiTest, public testing::WithParamInterface<LayoutCase> {};
using LayoutSolver = UiTest;

TEST_P(Solver, PlacesTheWindowConstraintSetsAndRestoresThemAfterRotation) {
    const auto& c = GetParam();
    Device::useProfile(*Device::named(c.profile));
    auto vc = show(std::make_shared<WindowLikeController>());
    // Asserted because the frames mean nothing if the turn is refused. Portrait rows ask for the
    // orientation already in force, which must count as success too.
    ASSERT_TRUE(Device::rotateTo(c.orientation));
    EXPECT_EQ(vc->view()->frame(), c.page);
    EXPECT_EQ(vc->page->frame(), c.page);
    EXPECT_EQ(vc->strip->frame(), c.strip);
    // Phone in portrait: insets of 47 and 34 leave 763 points, the middle is 47 + 381.5 = 428.5,
    // and the button starts at y = 366.5. In landscape just the bottom 21 is lost, so y = 369 / 2
    // - 62 = 122.5.
    EXPECT_EQ(vc->button->frame(), c.button);

    // A dragged button stays put until something triggers a layout pass...
    vc->button->setCenter({100, 100});
    // Neither the drain nor layoutIfNeeded may move the button back: setting the centre must not
    // itself ask for a layout pass, or a drag would be undone.
    drain();
    vc->view()->layoutIfNeeded();
    EXPECT_EQ(vc->button->center(), (Point{100, 100}));
    // ...and a rotation away and back puts it at rest again.
    auto other = isLandscape(c.orientation) ? InterfaceOrientation::Portrait : InterfaceOrientation::LandscapeLeft;
    // Goes through the opposite kind of orientation so that the root's size really changes before
    // it returns to the one under test.
    ASSERT_TRUE(Device::rotateTo(other));
    ASSERT_TRUE(Device::rotateTo(c.orientation));
    EXPECT_EQ(vc->button->frame(), c.button);
    EXPECT_EQ(vc->page->frame(), c.page);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Solver, testing::ValuesIn(kCases),
                         testcase::by([](const LayoutCase& c) {
                             // The table uses three orientations; a fourth would be named "right"
                             // here and would need its own branch.
                             const char* turn = c.orientation == InterfaceOrientation::Portrait ? "portrait"
                                                : c.orientation == InterfaceOrientation::LandscapeLeft ? "left"
                                                                                                       : "right";
                             // The profile alone is not unique, since "phone" and "large-insets"
                             // each have two rows, and gtest rejects duplicate names.
                             return std::string(c.profile) + " " + turn;
                         }));

TEST_F(LayoutSolver, ConstraintsActivatedOnALoadedViewApplyOnTheNextMainQueueTurn) {
    auto root = show();
    auto child = View::create(Rect::make(1, 2, 3, 4));
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->view()->addSubview(child);
    // Multiplier first, then constant: 390 * 0.5 + 10 = 205.
    child->widthAnchor().constraintEqualToAnchor(root->view()->widthAnchor(), 0.5, 10)->setActive(true);
    // Centres the child on the line where the safe area starts, y = 47. With its height of 4 kept,
    // the top edge becomes 45.
    child->centerYAnchor().constraintEqualToAnchor(root->view()->safeAreaLayoutGuide().topAnchor())->setActive(true);
    // Activation by itself leaves the frame alone; the pass waits for the main queue.
    EXPECT_EQ(child->frame(), Rect::make(1, 2, 3, 4));
    drain();
    // Unconstrained x and height keep their values.
    EXPECT_EQ(child->frame(), Rect::make(1, 45, 205, 4));
}

TEST_F(LayoutSolver, SiblingAnchorsAndDeactivation) {
    auto root = show();
    auto a = View::create(), b = View::create();
    for (auto& v : {a, b}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->view()->addSubview(v);
    }
    // b is declared first but depends on a.
    LayoutConstraint::activateConstraints({b->leadingAnchor().constraintEqualToAnchor(a->trailingAnchor(), 8),
                                           b->topAnchor().constraintEqualToAnchor(a->bottomAnchor()),
                                           b->widthAnchor().constraintEqualToAnchor(a->widthAnchor(), 2, 0),
                                           b->heightAnchor().constraintEqualToConstant(5)});
    // Created but not yet active, so the first layout pass ignores it.
    auto aWidth = a->widthAnchor().constraintEqualToConstant(20);
    // No active width yet: left at 10 and right at 40 imply a width of 30.
    LayoutConstraint::activateConstraints({a->leftAnchor().constraintEqualToAnchor(root->view()->leftAnchor(), 10),
                                           a->rightAnchor().constraintEqualToAnchor(root->view()->leftAnchor(), 40),
                                           a->topAnchor().constraintEqualToAnchor(root->view()->topAnchor(), 7),
                                           a->heightAnchor().constraintEqualToConstant(3)});
    // Runs the pending pass at once, without draining the queue.
    root->view()->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect::make(10, 7, 30, 3));
    // Built from a's solved edges: x = 40 + 8, y = 7 + 3, width = 2 * 30. This holds only if a is
    // solved first, whatever the order of declaration.
    EXPECT_EQ(b->frame(), Rect::make(48, 10, 60, 5));
    aWidth->setActive(true);  // an explicit width wins over the pinned pair
    root->view()->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect::make(10, 7, 20, 3));
    aWidth->setActive(false);
    // Left, right, top and height remain once the width is inactive. The constraints of b that
    // refer to a are not counted here.
    EXPECT_EQ(a->constraints().size(), 4u);
}

TEST_F(LayoutSolver, SafeAreaInsetsAreTheWindowInsetsTheViewOverlaps) {
    auto root = show();
    EXPECT_EQ(root->view()->safeAreaInsets(), (EdgeInsets{47, 0, 34, 0}));
    // Covers y from 100 to 800, clear of the top 47 points and of the bottom band that starts at
    // 844 - 34 = 810.
    auto middle = View::create(Rect::make(0, 100, 390, 700));
    root->view()->addSubview(middle);
    EXPECT_EQ(middle->safeAreaInsets(), (EdgeInsets{0, 0, 0, 0}));
    // Starts 10 points down, so 47 - 10 = 37 of the top inset still covers it. Its lower edge is
    // exactly 810, which touches the bottom band without overlapping it.
    auto topBand = View::create(Rect::make(0, 10, 390, 800));
    root->view()->addSubview(topBand);
    EXPECT_EQ(topBand->safeAreaInsets(), (EdgeInsets{37, 0, 0, 0}));
    // A view outside a window has nothing to overlap, so its insets are zero.
    EXPECT_EQ(View::create()->safeAreaInsets(), (EdgeInsets{}));
}

} // namespace
