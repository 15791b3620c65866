#include "support/ShellFixture.hpp"

#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/HttpStatusError.hpp"
#include "platform/web/WebView.hpp"

#include <filesystem>

using platform::shell::ShellViewController;
using platform::ui::ApplicationNotification;
using platform::web::NavigationActionPolicy;
using platform::web::ScriptableEngine;

class ShellViewControllerTest : public ShellFixture {
protected:
    std::shared_ptr<ShellViewController> load(std::optional<std::string> startPage = std::nullopt) {
        controller = std::make_shared<ShellViewController>(bundle.path());
        if (startPage) controller->setStartPage(*startPage);
        controller->view();
        engine = ScriptableEngine::of(*controller->webView());
        return controller;
    }
    std::string fileURL(const std::string& relative) const { return "file://" + bundle.path() + "/www/" + relative; }
    static std::string request(const std::string& url) { return "loadRequest " + url + " cache=0 timeout=20"; }

    void TearDown() override {
        controller.reset();
        ShellFixture::TearDown();
    }

    std::shared_ptr<ShellViewController> controller;
    ScriptableEngine* engine = nullptr;
};

TEST_F(ShellViewControllerTest, ResolvesTheStartPage) {
    TempDir::write(bundle / "www/pages/a b.html", "a");
    struct Case {
        std::optional<std::string> startPage;
        std::string config;
        std::string expected;  // the first engine load
    } cases[] = {
        {std::nullopt, "{}", request(fileURL("index.html"))},
        {std::nullopt, R"({"startPage":"pages/a b.html?x=1#top"})", request(fileURL("pages/a%20b.html?x=1#top"))},
        {std::string("http://localhost:64000/"), R"({"startPage":"pages/a b.html"})", request("http://localhost:64000/")},
        {std::string("index.html#frag"), "{}", request(fileURL("index.html#frag"))},
    };
    for (const auto& test : cases) {
        writeConfig(test.config);
        events.clear();
        load(test.startPage);
        auto loads = eventsStartingWith("load");
        ASSERT_FALSE(loads.empty()) << test.config;
        EXPECT_EQ(loads.front(), test.expected) << test.config;
    }
}

TEST_F(ShellViewControllerTest, TheMainWebViewShowsTheEnginesPageDialogs) {
    load(std::string("http://localhost:64000/"));
    EXPECT_FALSE(controller->webView()->engineRunScriptDialog(platform::web::ScriptDialogKind::Confirm));
}

TEST_F(ShellViewControllerTest, ConsoleLinesComeOnlyFromTheTopDocumentOfOurOwnPages) {
    load(std::string("http://localhost:64000/"));
    ASSERT_TRUE(engine->capturesConsole());
    struct Case {
        const char* text;
        std::optional<std::string> frame;
        bool mainFrame;
    } cases[] = {
        {"ours", "http://localhost:64000/index.html", true},
        {"from a frame of ours", "http://localhost:64000/frame.html", false},
        {"from another port", "http://localhost:64001/", true},
        {"from another host", "http://evil.example/", true},
        {"from nowhere", std::nullopt, true},
        {"forged\nloaded 12.0", "http://localhost:64000/", true},
    };
    for (const auto& c : cases) {
        platform::web::ConsoleMessage message;
        message.level = platform::web::ConsoleLevel::Warn;
        message.text = c.text;
        message.frameURL = c.frame ? platform::Url::urlWithString(*c.frame) : std::nullopt;
        message.isMainFrame = c.mainFrame;
        engine->deliverConsoleMessage(message);
    }
    EXPECT_EQ(capture.outputLines(),
              (std::vector<std::string>{"console warn: ours", "console warn: forged\\nloaded 12.0"}));
}

TEST_F(ShellViewControllerTest, MissingStartPageShowsTheErrorText) {
    load(std::string("missing.html?q"));
    EXPECT_TRUE(systemLogHas("ERROR: Start Page at 'www/missing.html?q' was not found."));
    EXPECT_FALSE(controller->resolvedStartPageURL());
    EXPECT_EQ(eventsStartingWith("load"),
              std::vector<std::string>{"loadHTMLString <html><body><p>ERROR: Start Page at 'www/missing.html?q' was not "
                                       "found.</p></body></html> base=file://" + bundle.path() + "/www/"});
}

TEST_F(ShellViewControllerTest, MissingStartPageLoadsTheConfiguredErrorPage) {
    TempDir::write(bundle / "www/error.html", "error");
    writeConfig(R"({"errorPage":"error.html"})");
    load(std::string("missing.html"));
    EXPECT_TRUE(systemLogHas("ERROR: Start Page at 'www/missing.html' was not found."));
    EXPECT_EQ(eventsStartingWith("load"), std::vector<std::string>{request(fileURL("error.html"))});
}

TEST_F(ShellViewControllerTest, AFailedLoadLoadsTheErrorPageOnce) {
    TempDir::write(bundle / "www/error.html", "error");
    writeConfig(R"({"errorPage":"error.html","allowNavigation":["http://localhost:*"]})");
    load(std::string("http://localhost:64000/"));
    engine->failLoad("Could not connect to the server.");
    engine->failLoad("the error page fails too");
    EXPECT_EQ(eventsStartingWith("load"),
              (std::vector<std::string>{request("http://localhost:64000/"), request(fileURL("error.html"))}));
    EXPECT_TRUE(systemLogHas("Failed to load webpage with error: Could not connect to the server."));
}

TEST_F(ShellViewControllerTest, LaunchViewCoversTheWebViewTransparentAndFadesAfterEachLoad) {
    load();
    auto launch = controller->launchView();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->frame(), controller->webView()->frame());
    EXPECT_EQ(launch->center().x, controller->view()->center().x);
    EXPECT_EQ(controller->view()->subviews().back(), launch);  // above the web view
    EXPECT_EQ(launch->alpha(), 0);

    for (int load = 0; load < 2; ++load) {
        controller->showLaunchView();
        platform::ui::Animator::shared().clearHistory();
        engine->finishLoad();
        EXPECT_EQ(launch->alpha(), 0);
        auto fade = lastAlphaAnimation();
        ASSERT_TRUE(fade);
        EXPECT_DOUBLE_EQ(fade->first, 0.25);
        EXPECT_EQ(fade->second, 0);
    }
}

TEST_F(ShellViewControllerTest, NoAutomaticFadeWhenTheConfigurationTurnsItOff) {
    writeConfig(R"({"launchScreen":{"autoHide":false}})");
    load();
    controller->showLaunchView();
    engine->finishLoad();
    EXPECT_EQ(controller->launchView()->alpha(), 1);
    EXPECT_FALSE(lastAlphaAnimation());
}

TEST_F(ShellViewControllerTest, ReloadsTheStartPageOnStateChangesWhileNoPageIsShown) {
    load();
    engine->finishLoad();
    auto& app = platform::ui::Application::shared();
    const auto start = request(fileURL("index.html"));

    // A page is shown: state changes load nothing.
    events.clear();
    app.becomeActive();
    app.enterBackground();
    EXPECT_TRUE(eventsStartingWith("load").empty());

    // Each of the four notifications, with the web view on about:blank.
    struct Step {
        const char* name;
        void (platform::ui::Application::*move)();
    } steps[] = {{"enterForeground", &platform::ui::Application::enterForeground},
                 {"becomeActive", &platform::ui::Application::becomeActive},
                 {"resignActive", &platform::ui::Application::resignActive},
                 {"enterBackground", &platform::ui::Application::enterBackground}};
    for (const auto& step : steps) {
        engine->injectNavigation(std::string("about:blank"));
        engine->finishLoad();
        events.clear();
        (app.*step.move)();
        EXPECT_EQ(eventsStartingWith("load"), std::vector<std::string>{start}) << step.name;
        engine->finishLoad();
    }

    // No address at all (nothing ever committed) and no load under way.
    writeConfig(R"({"allowNavigation":[]})");
    load(std::string("http://localhost:64000/"));  // refused by the policy: nothing loads
    events.clear();
    app.enterForeground();  // from the background: one notification
    EXPECT_EQ(eventsStartingWith("load"), std::vector<std::string>{request("http://localhost:64000/")});
}

TEST_F(ShellViewControllerTest, MainFrameNavigationFollowsTheAllowedOrigins) {
    TempDir::write(bundle / "www/pages/b.html", "b");
    load();
    struct Case {
        std::optional<std::string> url;
        bool mainFrame;
        NavigationActionPolicy expected;
    } cases[] = {
        {"http://localhost:64000/pages/x.html", true, NavigationActionPolicy::Allow},
        {"http://127.0.0.1:64001/", true, NavigationActionPolicy::Allow},
        {"about:blank", true, NavigationActionPolicy::Allow},
        {fileURL("pages/b.html"), true, NavigationActionPolicy::Allow},
        {"file://" + bundle.path() + "/www/../config.json", true, NavigationActionPolicy::Cancel},
        {"file:///etc/passwd", true, NavigationActionPolicy::Cancel},
        {"https://example.com/", true, NavigationActionPolicy::Cancel},
        {"http://localhost.example.com:64000/", true, NavigationActionPolicy::Cancel},
        {std::nullopt, true, NavigationActionPolicy::Cancel},
        {"https://example.com/frame", false, NavigationActionPolicy::Allow},
    };
    for (const auto& test : cases)
        EXPECT_EQ(engine->injectNavigation(test.url, test.mainFrame), test.expected) << test.url.value_or("(none)");
}

TEST_F(ShellViewControllerTest, WithoutAConfigurationTheAppsOwnServerIsAllowed) {
    std::filesystem::remove(bundle / "config.json");
    load("http://localhost:64000/");
    EXPECT_TRUE(controller->configuration().usingDefaults);
    EXPECT_EQ(engine->injectNavigation("http://localhost:64000/pages/x.html", true), NavigationActionPolicy::Allow);
    EXPECT_EQ(engine->injectNavigation("http://localhost:64001/", true), NavigationActionPolicy::Cancel);
    EXPECT_EQ(engine->injectNavigation("https://example.com/", true), NavigationActionPolicy::Cancel);
    const auto lines = capture.systemLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("configuration") != std::string::npos; }),
              1);  // "... not found at ...; using the defaults."
}

TEST_F(ShellViewControllerTest, BaseLaunchKeepsTheControllerInTheSlotAndShowsTheWindow) {
    auto delegate = std::make_shared<platform::shell::ShellAppDelegate>();
    auto mine = std::make_shared<ShellViewController>(bundle.path());
    delegate->viewController = mine;
    EXPECT_TRUE(delegate->didFinishLaunchingWithOptions(platform::ui::Application::shared(), {}));
    ASSERT_TRUE(delegate->window);
    EXPECT_EQ(delegate->window->frame(), platform::ui::Screen::main().bounds());
    EXPECT_EQ(delegate->window->rootViewController(), mine);
    EXPECT_TRUE(delegate->window->isKeyWindow());
    EXPECT_TRUE(mine->isViewLoaded());
    EXPECT_TRUE(mine->webView());

    auto plain = std::make_shared<platform::shell::ShellAppDelegate>();
    plain->folders = folders();
    EXPECT_TRUE(plain->didFinishLaunchingWithOptions(platform::ui::Application::shared(), {}));
    EXPECT_TRUE(plain->viewController);
    EXPECT_TRUE(plain->viewController->isViewLoaded());
}

TEST_F(ShellViewControllerTest, AnEndedPageReloadsUntilItEndsThreeTimesAMinuteThenACardOffersReload) {
    load(std::string("http://localhost:64000/"));
    auto window = platform::ui::Window::create(platform::ui::Screen::main().bounds());
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    engine->finishLoad();
    MainQueue::shared().drain();
    auto end = [&] {
        controller->webView()->engineWebContentProcessDidTerminate(platform::web::WebProcessTermination::Crashed);
        MainQueue::shared().drain();
        return eventsStartingWith("load").size();
    };
    const std::size_t first = eventsStartingWith("load").size();
    capture.clear();

    EXPECT_EQ(end(), first + 1) << "not reloaded after the first end";
    EXPECT_EQ(end(), first + 2) << "not reloaded after the second end";
    EXPECT_EQ(capture.systemLines(), (std::vector<std::string>(2, "Reloading the page after its web content process ended.")));

    EXPECT_EQ(end(), first + 2) << "reloaded a page that keeps ending";
    EXPECT_TRUE(systemLogHas("The web content process ended 3 times within a minute; the page is not reloaded again "
                             "until the user asks."));
    EXPECT_EQ(controller->launchView()->alpha(), 1.0) << "the dead page stays uncovered";
    auto card = std::dynamic_pointer_cast<platform::ui::AlertController>(controller->presentedViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), std::optional<std::string>("The page stopped working"));
    ASSERT_TRUE(card->message());
    EXPECT_NE(card->message()->find("it crashed"), std::string::npos) << *card->message();
    ASSERT_EQ(card->actions().size(), 1u);
    EXPECT_EQ(card->actions()[0]->title(), "Reload");

    // The user's Reload loads the page again, and the count starts afresh.
    card->chooseAction(card->actions()[0]);
    MainQueue::shared().drain();
    EXPECT_EQ(eventsStartingWith("load").size(), first + 3);
    EXPECT_FALSE(controller->presentedViewController());
    EXPECT_EQ(end(), first + 4) << "the ends before the user's reload still counted";

    // F5 over the card answers it the same way.
    end();
    end();
    ASSERT_TRUE(controller->presentedViewController()) << "no card after three more ends";
    const std::size_t loads = eventsStartingWith("load").size();
    controller->reloadPage();
    MainQueue::shared().drain();
    EXPECT_EQ(eventsStartingWith("load").size(), loads + 1);
    EXPECT_FALSE(controller->presentedViewController()) << "the card stayed over the reloaded page";
    EXPECT_EQ(end(), loads + 2) << "the ends before F5 still counted";
}

namespace {
struct QuietPlugin : loopview::Plugin {
    static constexpr const char* className = "QuietPlugin";
    const ActionTable& actions() const override {
        static const ActionTable none;
        return none;
    }
};
} // namespace

TEST_F(ShellViewControllerTest, AServiceWithoutARegisteredClassIsReportedOnceWhenTheViewLoads) {
    writeConfig(R"({"plugins": {"Quiet": "QuietPlugin", "Missing": "NoSuchClass", "Other": "NoOtherClass"}})");
    platform::shell::registerClasses<QuietPlugin>(platform::shell::PluginRegistry::shared());
    load();
    const std::vector<std::string> reported = {
        "The plug-in class 'NoSuchClass' of the service 'Missing' is not registered.",
        "The plug-in class 'NoOtherClass' of the service 'Other' is not registered.",
    };
    auto notRegistered = [&] {
        std::vector<std::string> found;
        for (const auto& line : capture.systemLines())
            if (line.find("is not registered") != std::string::npos) found.push_back(line);
        return found;
    };
    EXPECT_EQ(notRegistered(), reported);

    EXPECT_TRUE(controller->pluginForService("Quiet"));
    EXPECT_FALSE(controller->pluginForService("Missing"));
    EXPECT_FALSE(controller->pluginForService("Missing"));
    EXPECT_EQ(notRegistered(), reported) << "calls add no line";
}

// A document answered 404 or 5xx is said in one line and replaced by the
// error page, or by a page of ours naming what was asked for and what came
// back; a reload asks for that address again, not for the error display.
TEST_F(ShellViewControllerTest, AnHttpErrorOfTheMainDocumentShowsTheErrorPageAndAReloadAsksAgain) {
    const std::string about = "http://localhost:64000/about";
    struct Case {
        const char* config;
        int status;
        std::string shown;  // the engine's load after the error
    };
    TempDir::write(bundle / "www/error.html", "error");
    for (const auto& c : std::vector<Case>{
             {R"({"errorPage":"error.html","allowNavigation":["http://localhost:*"]})", 404, request(fileURL("error.html"))},
             {R"({"allowNavigation":["http://localhost:*"]})", 503,
              "loadHTMLString " + platform::web::httpErrorPage(platform::web::httpStatusError(503, about), about) +
                  " base=file://" + bundle.path() + "/www/"},
         }) {
        writeConfig(c.config);
        events.clear();
        capture.clear();
        load(std::string("http://localhost:64000/"));
        engine->finishLoad();
        controller->webView()->engineDidFail(platform::web::httpStatusError(c.status, about));
        EXPECT_EQ(capture.systemLines(),
                  std::vector<std::string>{"Main view: HTTP " + std::to_string(c.status) + " for " + about})
            << c.config;
        auto loads = eventsStartingWith("load");
        ASSERT_EQ(loads.size(), 2u) << c.config;
        EXPECT_EQ(loads[1], c.shown) << c.config;
        engine->finishLoad();  // the error display is shown

        controller->reloadPage();
        loads = eventsStartingWith("load");
        ASSERT_EQ(loads.size(), 3u) << c.config;
        EXPECT_EQ(loads[2], request(about)) << c.config;
        engine->finishLoad();
        controller->reloadPage();  // the page now shown: the web view's own reload (no retry of ours)
        loads = eventsStartingWith("load");
        ASSERT_EQ(loads.size(), 4u) << c.config;
        EXPECT_EQ(loads[3], "loadRequest " + about + " cache=0 timeout=60") << c.config;
    }
}

TEST_F(ShellViewControllerTest, OurErrorPageSaysWhatWasAskedAndWhatCameBackEscaped) {
    const std::string url = "http://localhost:64000/<script>?a&b";
    const std::string page = platform::web::httpErrorPage(platform::web::httpStatusError(404, url), url);
    EXPECT_NE(page.find("HTTP 404 Not Found"), std::string::npos) << page;
    EXPECT_NE(page.find("http://localhost:64000/&lt;script&gt;?a&amp;b"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(platform::web::httpStatusErrorURL(platform::web::httpStatusError(500, url)), url);
    EXPECT_EQ(platform::web::httpStatusErrorURL(platform::Error("other", 500, "HTTP 500 for x")), "");
}

// A dev server's origin (--dev-url) is the app's: shown, heard on the
// console and answered by the plug-ins, though the configuration lists only
// the local server's.
TEST_F(ShellViewControllerTest, TheAppOriginIsAllowedWhateverTheConfigurationLists) {
    writeConfig(R"({"allowNavigation":["http://localhost:64000"]})");
    controller = std::make_shared<ShellViewController>(bundle.path());
    controller->setStartPage("http://localhost:5173/");
    controller->setAppOrigin("http://localhost:5173/");
    controller->view();
    engine = ScriptableEngine::of(*controller->webView());
    EXPECT_EQ(eventsStartingWith("load").front(), request("http://localhost:5173/"));
    EXPECT_EQ(engine->injectNavigation("http://localhost:5173/about", true), NavigationActionPolicy::Allow);
    EXPECT_EQ(engine->injectNavigation("http://localhost:5174/", true), NavigationActionPolicy::Cancel);
    platform::web::ConsoleMessage message;
    message.text = "from the dev server";
    message.frameURL = platform::Url::urlWithString("http://localhost:5173/src/main.tsx");
    engine->deliverConsoleMessage(message);
    EXPECT_EQ(capture.outputLines(), std::vector<std::string>{"console: from the dev server"});
}

TEST_F(ShellViewControllerTest, AConfiguredStartAddressThatIsNotUsedIsSaidOnce) {
    struct Case {
        const char* config;
        std::optional<std::string> startPage;
        bool said;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"startPage":"http://localhost:5173/"})", "http://localhost:64000/", true},
             {R"({"startPage":"index.html"})", "http://localhost:64000/", false},
             {R"({"startPage":"http://localhost:5173/"})", std::nullopt, false},  // no server: it is the start page
             {R"({"startPage":"http://localhost:64000/"})", "http://localhost:64000/", false},
         }) {
        writeConfig(c.config);
        capture.clear();
        load(c.startPage);
        const std::string line = "The start page http://localhost:5173/ of the configuration is ignored: the main web "
                                 "view loads http://localhost:64000/.";
        EXPECT_EQ(systemLogHas(line), c.said) << c.config;
    }
}

TEST_F(ShellViewControllerTest, ARefusedLoopbackPageSaysWhichEntryWouldAllowIt) {
    struct Case {
        const char* url;
        std::string hint;  // empty: the line names no entry
    };
    writeConfig(R"({"allowNavigation": ["about:blank"]})");
    load("about:blank");
    for (const auto& c : std::vector<Case>{
             {"http://localhost:64000/next.html", R"( The entry "http://localhost:*" in allowNavigation would allow it.)"},
             {"http://127.0.0.1:5173/", R"( The entry "http://127.0.0.1:*" in allowNavigation would allow it.)"},
             {"https://example.com/", ""},
         }) {
        capture.clear();
        engine->injectNavigation(std::string(c.url));
        EXPECT_TRUE(systemLogHas("Refused navigation of the main web view to " + std::string(c.url) + "." + c.hint))
            << c.url;
    }
}
