/*
 * Drives the web window's controller through its life on the headless model: construction, loading
 * of its view, layout, rotation and console output. Most tests build a controller with make,
 * present it so that viewDidLoad runs, then look at the view tree or at the list of calls the
 * scriptable engine recorded. Global state such as the device profile, image directory or status
 * bar has to be set before the step that reads it, which is the constructor for the button's image
 * and viewDidLoad for the strip and the page.
 */
#include "unit/webwindow/WindowFixture.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/GestureRecognizer.hpp"

#include <type_traits>

using namespace app;

namespace {

using namespace platform::ui;
using platform::web::ContentInsetAdjustmentBehavior;

// Construction routes other than the one from the settings do not compile,
// nor does a quiet conversion from them.
static_assert(!std::is_default_constructible_v<WebviewViewController>);
static_assert(!std::is_convertible_v<WebWindowSettings, WebviewViewController>);
static_assert(!std::is_copy_constructible_v<WebviewViewController>);
static_assert(!std::is_move_constructible_v<WebviewViewController>);

class WebViewControllerTest : public WindowFixture {};

TEST_F(WebViewControllerTest, ConstructorStoresTheValuesAndMakesTheViewsOnly) {
    auto c = std::make_shared<WebviewViewController>(WebWindowSettings{.urlToLoad = "u",
                                                                       .isHtml = true,
                                                                       .htmlContent = "<p>",
                                                                       .isFullScreen = false,
                                                                       .orientationPreference = 2,
                                                                       .topNotchHexColor = "#123456",
                                                                       .promptJson = "{}",
                                                                       .backUrl = "back.test"});
    EXPECT_EQ(c->urlToLoad, "u");
    EXPECT_TRUE(c->isHtml);
    EXPECT_EQ(c->htmlContent, "<p>");
    EXPECT_FALSE(c->isFullScreen);
    EXPECT_EQ(c->orientationPreference, 2);
    EXPECT_EQ(c->topNotchHexColor, "#123456");
    EXPECT_EQ(c->promptJson, "{}");
    EXPECT_EQ(c->backUrl, "back.test");
    EXPECT_FALSE(c->onClose);
    ASSERT_TRUE(c->webView);
    ASSERT_TRUE(c->floatingActionButton);
    // Checked without calling view(), because asking for the view is what loads it and would start
    // the page.
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_FALSE(c->webView->superview());
    EXPECT_TRUE(engineOf(*c).calls().empty());
}

TEST_F(WebViewControllerTest, ButtonHasItsLookAndWiring) {
    auto c = make();
    const auto& b = *c->floatingActionButton;
    EXPECT_EQ(b.buttonType(), ButtonType::Custom);
    ASSERT_TRUE(b.imageForState(ControlStates::Normal));
    EXPECT_EQ(b.imageForState(ControlStates::Normal)->name(), "backlobby");
    EXPECT_EQ(b.imageForState(ControlStates::Normal)->size(), (Size{180, 180}));
    EXPECT_EQ(b.backgroundColor(), Color::clear());
    EXPECT_EQ(b.layer().cornerRadius, 15.0);
    EXPECT_EQ(b.layer().shadowOpacity, 0.3f);
    EXPECT_EQ(b.layer().shadowRadius, 4.0);
    EXPECT_EQ(b.layer().shadowOffset, Layer{}.shadowOffset);  // left at the default
    // The target and the pan recogniser come with viewDidLoad. While the constructor runs no
    // shared pointer owns the controller yet, so self() would give null there.
    EXPECT_EQ(b.targetCount(), 0u);

    present(c);
    EXPECT_FALSE(b.translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(b.targetCount(), 1u);
    ASSERT_EQ(b.gestureRecognizers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<PanGestureRecognizer>(b.gestureRecognizers()[0]));
    EXPECT_EQ(c->webView->navigationDelegate().get(), c.get());
    EXPECT_FALSE(c->webView->uiDelegate());
}

TEST_F(WebViewControllerTest, MissingImageGivesTheButtonADrawnCloseGlyph) {
    // Set before make(), since the constructor already looks up the image. TearDown resets the
    // directory for the next test.
    Image::setAssetCatalogDirectory("/nonexistent");
    auto c = make();
    auto image = c->floatingActionButton->imageForState(ControlStates::Normal);
    ASSERT_TRUE(image);  // an invisible button would trap the user
    EXPECT_TRUE(image->isSystemImage());
    EXPECT_EQ(image->name(), "xmark.circle.fill");
    EXPECT_TRUE(image->path().empty());
}

TEST_F(WebViewControllerTest, FullScreenLaysThePageUnderTheStatusBarWithoutStrip) {
    // A colour is given as well, to show that full screen wins: two subviews mean that no strip
    // was made for it.
    auto c = make(Options().fullScreen(true).color("#FF0000"));
    present(c);
    const auto& subviews = c->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], c->webView);
    EXPECT_EQ(subviews[1], c->floatingActionButton);
    EXPECT_EQ(c->webView->scrollView().contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Never);
    EXPECT_FALSE(c->webView->translatesAutoresizingMaskIntoConstraints());
    // The page's edges are tied to the root view's own edges and not to its safe area, so the
    // frame equals the whole bounds.
    EXPECT_EQ(c->webView->frame(), c->view()->bounds());
}

TEST_F(WebViewControllerTest, NotFullScreenPutsAColouredStripOverTheStatusBar) {
    auto c = make(Options().fullScreen(false).color(" #00FF00\n"));
    present(c);
    const auto& subviews = c->view()->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], c->webView);
    EXPECT_EQ(subviews[2], c->floatingActionButton);
    // The order is back to front: the page is inserted at index 0, the strip is added next and the
    // button last. So the strip covers the top of the page, and the button stays above both and
    // can be tapped anywhere.
    const auto& strip = subviews[1];
    EXPECT_STREQ(strip->kindName(), "view");
    EXPECT_EQ(strip->backgroundColor(), Color::withRGBA(0, 1, 0, 1));
    EXPECT_FALSE(strip->translatesAutoresizingMaskIntoConstraints());
    // Height, width, top and centre x, the four that viewDidLoad activates for the strip.
    EXPECT_EQ(strip->constraints().size(), 4u);

    const double statusBar = Application::shared().statusBarFrame().size.height;
    ASSERT_GT(statusBar, 0);
    EXPECT_EQ(strip->frame(), Rect::make(0, 0, c->view()->bounds().width(), statusBar));
    // The strip lies over the page and takes no room from it; the page still fills the root view.
    EXPECT_EQ(c->webView->frame(), c->view()->bounds());
    EXPECT_EQ(c->webView->scrollView().contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Automatic);
}

TEST_F(WebViewControllerTest, StripHeightIsReadOnceAndIsZeroWhenTheStatusBarIsHidden) {
    // Hidden before the view loads, as viewDidLoad turns the height of that moment into a constant
    // constraint.
    Application::shared().setStatusBarHidden(true);
    auto hidden = make(Options().fullScreen(false));
    present(hidden);
    ASSERT_EQ(hidden->view()->subviews().size(), 3u);
    EXPECT_EQ(hidden->view()->subviews()[1]->frame().height(), 0);

    // Showing the status bar later does not resize the strip.
    Application::shared().setStatusBarHidden(false);
    hidden->view()->setNeedsLayout();
    hidden->view()->layoutIfNeeded();
    EXPECT_EQ(hidden->view()->subviews()[1]->frame().height(), 0);
}

TEST_F(WebViewControllerTest, PreThirteenSystemGetsNoStrip) {
    useProfile("iphone-8");
    // Guards the premise: with a profile of version 13 or later the strip would appear and the
    // counts below would mean something else.
    ASSERT_FALSE(Application::shared().isSystemVersionAtLeast(13, 0));
    auto c = make(Options().fullScreen(false));
    present(c);
    const auto& subviews = c->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], c->webView);
    EXPECT_EQ(subviews[1], c->floatingActionButton);
    EXPECT_EQ(c->webView->scrollView().contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Automatic);
}

TEST_F(WebViewControllerTest, ButtonRestsAtTheTrailingEdgeJustAboveTheSafeAreaMiddle) {
    for (const char* profile : {"phone", "large-insets"}) {
        // The profile comes first in each round, because useProfile builds a new window and root
        // controller, and present uses that root.
        useProfile(profile);
        auto c = make();
        present(c);
        const auto& rootView = *c->view();
        const Rect safe = rootView.safeAreaFrame();
        // The trailing edge is 2 inside the root view and the button is 60 wide, so x is width -
        // 62: in a view 400 wide it spans 338 to 398. The bottom is 2 above the safe area's
        // middle, which puts the top at midY - 62.
        EXPECT_EQ(c->floatingActionButton->frame(),
                  Rect::make(rootView.bounds().width() - 2 - 60, safe.midY() - 2 - 60, 60, 60))
            << profile;
    }
}

TEST_F(WebViewControllerTest, UrlModeLoadsA60SecondRequest) {
    auto c = make(Options().url("https://example.com/a?b=1"));
    present(c);
    // The engine prints the cache policy as a number; 0 stands for UseProtocolCachePolicy, which
    // viewDidLoad passes along with the 60 second timeout.
    EXPECT_EQ(engineOf(*c).calls(), std::vector<std::string>{"loadRequest https://example.com/a?b=1 cache=0 timeout=60"});
}

TEST_F(WebViewControllerTest, HtmlModeIgnoresTheUrl) {
    auto c = make(Options().url("https://example.com/").isHtml(true).html("<h1>hi</h1>"));
    present(c);
    EXPECT_EQ(engineOf(*c).calls(), std::vector<std::string>{"loadHTMLString <h1>hi</h1> base=none"});

    // The flag alone chooses the mode. Empty HTML is still loaded, hence the two blanks in the
    // expected line, and the URL is not used as a fallback. Calling view() is enough here, as it
    // loads the view without presenting.
    auto empty = make(Options().url("https://example.com/").isHtml(true).html(""));
    empty->view();
    EXPECT_EQ(engineOf(*empty).calls(), std::vector<std::string>{"loadHTMLString  base=none"});
}

TEST_F(WebViewControllerTest, TextThatMakesNoUrlLoadsNothing) {
    // The empty text is turned away by viewDidLoad's own check, the other two because they make no
    // URL. The web view and the button are there all the same, so a window without a page can
    // still be closed.
    for (const char* text : {"", "http://exa mple.com/", "%zz"}) {
        auto c = make(Options().url(text));
        c->view();
        EXPECT_TRUE(engineOf(*c).calls().empty()) << text;
        EXPECT_EQ(c->view()->subviews().size(), 2u);
    }
}

TEST_F(WebViewControllerTest, OrientationMaskFollowsThePreferenceOnEveryQuery) {
    struct Case {
        std::int64_t preference;
        InterfaceOrientationMask mask;
    };
    auto c = make();
    c->view();
    // Portrait is 2, Landscape is 24, and All is 30, which holds the bits of both (2 + 4 + 24).
    // Values other than 1 and 2, negative ones included, fall to All.
    for (auto [preference, mask] : {Case{1, 2}, Case{2, 24}, Case{3, 30}, Case{0, 30}, Case{-1, 30}, Case{4, 30}}) {
        c->orientationPreference = preference;
        EXPECT_EQ(c->supportedInterfaceOrientations(), mask) << preference;
    }
}

TEST_F(WebViewControllerTest, SettingsChangedAfterTheViewLoadedHaveNoEffect) {
    auto c = make(Options().url("https://example.com/").fullScreen(true).color("#000000"));
    present(c);
    // The settings are public members and stay writable, but those for page and layout are read
    // only in viewDidLoad, which has already run.
    c->isFullScreen = false;
    c->urlToLoad = "https://other.example/";
    c->isHtml = true;
    c->topNotchHexColor = "#FFFFFF";
    c->view()->setNeedsLayout();
    c->view()->layoutIfNeeded();
    // Rotation lays the views out again without running viewDidLoad a second time, so neither a
    // strip nor a second load may appear.
    ASSERT_TRUE(Device::rotateTo(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(c->view()->subviews().size(), 2u);
    EXPECT_EQ(c->webView->scrollView().contentInsetAdjustmentBehavior, ContentInsetAdjustmentBehavior::Never);
    EXPECT_EQ(engineOf(*c).calls(), std::vector<std::string>{"loadRequest https://example.com/ cache=0 timeout=60"});

    // The orientation preference is read on each query: portrait only now.
    ASSERT_TRUE(Device::rotateTo(InterfaceOrientation::Portrait));
    c->orientationPreference = 1;
    // The turn to landscape that succeeded above is refused now, though the view was not reloaded
    // in between.
    EXPECT_FALSE(Device::rotateTo(InterfaceOrientation::LandscapeLeft));
}

TEST_F(WebViewControllerTest, ThePagesConsoleLinesAreMarkedAsTheWindowsAndItsFramesAreNotHeard) {
    auto c = make();
    auto& engine = engineOf(*c);
    // The console handler is installed in viewDidLoad, so a window that was only constructed does
    // not listen yet.
    EXPECT_FALSE(engine.capturesConsole());
    present(c);
    ASSERT_TRUE(engine.capturesConsole());
    platform::web::ConsoleMessage top;
    top.level = platform::web::ConsoleLevel::Error;
    top.text = "Uncaught ReferenceError: nope\nloaded 1";
    top.sourceURL = "https://example.com/start";
    top.line = 9;
    platform::web::ConsoleMessage frame = top;
    // The same message in all but this flag, so the missing second line can only be due to the
    // frame check in the handler.
    frame.isMainFrame = false;
    engine.deliverConsoleMessage(top);
    engine.deliverConsoleMessage(frame);
    // The line break inside the text comes out as a backslash and an n, which keeps one message on
    // one output line.
    EXPECT_EQ(log.outputLines(),
              std::vector<std::string>{
                  "web window console error: Uncaught ReferenceError: nope\\nloaded 1 (https://example.com/start:9)"});
}

} // namespace
