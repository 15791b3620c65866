/*
 * Checks the application lifecycle, the device profiles, the animation history and the image
 * catalog, all of which are reached through shared or static state. The lifecycle and profile
 * tests walk tables of cases, setting the shared state for each row and then reading it back. The
 * animation test separates what changes immediately from what waits for the main queue, and the
 * image test reads files it has just written.
 */
#include "UiFixture.hpp"

#include "platform/ui/Image.hpp"
#include "platform/ui/Screen.hpp"
#include "unit/foundation/TempDir.hpp"

using namespace platform::ui;

namespace {

using Model = UiTest;
using N = ApplicationNotification;

// One transition: the starting state, the Application method to call, the exact notifications
// expected in order, and the final state. An empty list means the call must post nothing.
struct Lifecycle {
    ApplicationState from;
    void (Application::*call)();
    std::vector<N> posted;
    ApplicationState to;
};

TEST_F(Model, LifecyclePostsEachStepInOrder) {
    const Lifecycle cases[] = {
        {ApplicationState::Inactive, &Application::becomeActive, {N::DidBecomeActive}, ApplicationState::Active},
        {ApplicationState::Active, &Application::enterBackground, {N::WillResignActive, N::DidEnterBackground},
         ApplicationState::Background},
        {ApplicationState::Background, &Application::becomeActive, {N::WillEnterForeground, N::DidBecomeActive},
         ApplicationState::Active},
        {ApplicationState::Background, &Application::enterForeground, {N::WillEnterForeground}, ApplicationState::Inactive},
        {ApplicationState::Active, &Application::becomeActive, {}, ApplicationState::Active},
        {ApplicationState::Inactive, &Application::resignActive, {}, ApplicationState::Inactive},
    };
    auto& app = Application::shared();
    for (const auto& c : cases) {
        // Separates the rows. The observers added below refer to this pass's posted vector, so
        // they must not be notified after the pass has ended.
        app.reset();
        std::vector<N> posted;
        for (N n : {N::DidBecomeActive, N::WillResignActive, N::DidEnterBackground, N::WillEnterForeground})
            app.addObserver(n, [&posted, n] { posted.push_back(n); });
        // Set once the observers are in place, so a notification sent by this call would land in
        // posted and fail the comparison.
        app.setInitialState(c.from);
        (app.*c.call)();
        // Comparing whole vectors checks order and absence too: activating from the background
        // must announce the foreground first, and activating twice must stay silent.
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(app.applicationState(), c.to);
    }
    Application::shared().reset();
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Inactive);
}

struct ProfileCase {
    const char* name;
    Rect screen, statusBar;
    bool atLeast13;
};

TEST_F(Model, ProfilesGiveScreenStatusBarAndVersion) {
    const ProfileCase cases[] = {
        {"phone", Rect::make(0, 0, 390, 844), Rect::make(0, 0, 390, 47), true},
        {"iphone-8", Rect::make(0, 0, 375, 667), Rect::make(0, 0, 375, 20), false},
        {"large-insets", Rect::make(0, 0, 430, 932), Rect::make(0, 0, 430, 59), true},
    };
    // The fixture's reset leaves the phone profile selected, which tests that never choose one
    // depend on.
    EXPECT_EQ(Device::profile().name, "phone");
    for (const auto& c : cases) {
        Device::useProfile(*Device::named(c.name));
        EXPECT_EQ(Screen::main().bounds(), c.screen) << c.name;
        EXPECT_EQ(Application::shared().statusBarFrame(), c.statusBar) << c.name;
        EXPECT_EQ(Application::shared().isSystemVersionAtLeast(13, 0), c.atLeast13) << c.name;
    }
    Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(Application::shared().statusBarFrame(), Rect{});
    // An unknown name gives an empty result, so callers must check before dereferencing unless the
    // name is known to exist.
    EXPECT_FALSE(Device::named("tablet"));
}

TEST_F(Model, AnimationAppliesAtOnceAndRecordsOneChangePerProperty) {
    auto view = View::create(Rect::make(0, 0, 60, 60));
    bool finished = false;
    View::animateWithDuration(
        0.3,
        [&] {
            // Two centre changes in one block merge into a single record that runs from the frame
            // before the block to the last value. The stop at (100, 30) leaves no trace.
            view->setCenter({100, 30});
            view->setCenter({100, 200});
            view->setAlpha(0);
        },
        [&](bool ok) { finished = ok; });
    // The model already holds the final value here, before the queue is drained.
    EXPECT_EQ(view->center(), (Point{100, 200}));
    const auto& record = Animator::shared().history().back();
    EXPECT_EQ(record.kind, AnimationRecord::Kind::Block);
    EXPECT_EQ(record.duration, 0.3);
    ASSERT_EQ(record.changes.size(), 2u);
    EXPECT_EQ(record.changes[0].fromFrame, Rect::make(0, 0, 60, 60));
    // A 60x60 view centred on (100, 200) has its origin at (70, 170).
    EXPECT_EQ(record.changes[0].toFrame, Rect::make(70, 170, 60, 60));
    EXPECT_EQ(record.changes[1].toAlpha, 0);
    // Although the values are already applied, the completion waits for the main queue.
    EXPECT_FALSE(finished);
    drain();
    EXPECT_TRUE(finished);
}

TEST_F(Model, ImagesComeFromTheCatalogByName) {
    TempDir dir;
    // The length is passed explicitly because the data contains zero bytes; without it the string
    // would stop at the first one.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x78\0\0\x01\x2c\x08\x06\0\0\0", 29);
    TempDir::write(dir / "backlobby.png", png);
    TempDir::write(dir / "broken.png", "not a png");
    Image::setAssetCatalogDirectory(dir.path());
    auto image = Image::imageNamed("backlobby");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{120, 300}));
    EXPECT_FALSE(Image::imageNamed("absent"));
    // The file exists but is not a readable image, and the lookup gives the same empty result as
    // for a missing one.
    EXPECT_FALSE(Image::imageNamed("broken"));
    EXPECT_FALSE(Image::imageNamed(""));
    Image::setAssetCatalogDirectory("");
}

} // namespace
