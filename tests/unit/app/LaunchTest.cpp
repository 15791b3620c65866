/*
 * Launches an application delegate on the fixture's bundle and library folders and checks what
 * start-up did: the start page chosen, the content staged, the requests made and the state of the
 * launch view. Small delegate variants override the local server step alone, so the remaining
 * launch code runs as written with no server, an unstarted one or one on a free port. The fixture
 * holds the launched delegates and stops their servers before the base fixture tears down. Most
 * tests read loads from the fixture's recorded events, while the first installs the headless
 * engine and makes a real request.
 */
#include "support/ShellFixture.hpp"

#include "app/AppDelegate.hpp"
#include "app/MainViewController.hpp"
#include "platform/http/WebServer.hpp"
#include "platform/web/HeadlessEngine.hpp"
#include "platform/web/WebView.hpp"

#include <filesystem>

using platform::web::ScriptableEngine;
using namespace app;

namespace {

// Start-up variants: the real one lives in AppDelegate itself.
class NoServerDelegate : public AppDelegate {
public:
    void startLocalWebServerWithContentPath(const std::string&) override {}
};

// Every port failed: a server is held but has no address.
class UnstartedServerDelegate : public AppDelegate {
public:
    void startLocalWebServerWithContentPath(const std::string& path) override {
        auto server = platform::http::WebServer::create();
        // The handler is registered but the server is never started, so the delegate holds a
        // non-null server that has nothing to offer as a start page.
        server->addGETHandlerForBasePath("/", path, "index.html", 3600, true);
        setWebServer(server);
    }
};

// A server on a free port the system picks, with what the launch had done by then.
class EphemeralServerDelegate : public AppDelegate {
public:
    void startLocalWebServerWithContentPath(const std::string& path) override {
        contentPath = path;
        // These values are a snapshot taken inside the server step; read after the launch they
        // could no longer show the order of the steps.
        controllerReady = std::dynamic_pointer_cast<MainViewController>(viewController) != nullptr &&
                          !viewController->isViewLoaded();
        windowMade = window != nullptr;
        auto server = platform::http::WebServer::create();
        server->addGETHandlerForBasePath("/", path, "index.html", 3600, true);
        // Port 0 asks the system for a free port, so the test does not depend on a fixed one being
        // unused.
        EXPECT_TRUE(server->startWithPort(0, true));
        setWebServer(server);
    }
    ~EphemeralServerDelegate() override {
        // After a normal TearDown the server has already been stopped once, so stop() has to
        // accept a second call here.
        if (webServer()) webServer()->stop();
    }
    std::string contentPath;
    bool controllerReady = false;
    // Both flags start at the value that fails the test, so a launch that skips the server step
    // cannot pass by accident.
    bool windowMade = true;
};

} // namespace

class LaunchTest : public ShellFixture {
protected:
    template <class Delegate>
    std::shared_ptr<Delegate> launch() {
        auto delegate = std::make_shared<Delegate>();
        // The folders must be set before the launch call, which reads them. A test that needs
        // other settings has to build its delegate by hand.
        delegate->folders = folders();
        delegates.push_back(delegate);
        // ASSERT_TRUE needs a function returning void, so a failed launch is recorded here and the
        // delegate is still returned.
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions(platform::ui::Application::shared(), {}));
        return delegate;
    }
    void TearDown() override {
        // Servers are stopped while their delegates are still held, and the delegates are let go
        // before the base fixture tears down what they may use.
        for (auto& d : delegates)
            if (d->webServer()) d->webServer()->stop();
        delegates.clear();
        ShellFixture::TearDown();
    }
    std::string address(const AppDelegate& delegate) const {
        // Dereferences the server, so call it only for a delegate that has one.
        return "http://localhost:" + std::to_string(delegate.webServer()->port()) + "/";
    }
    std::vector<std::shared_ptr<AppDelegate>> delegates;
};

TEST_F(LaunchTest, StartPageIsTheServerAndTheFirstRequestIsAGetOfTheRoot) {
    // The real start-up (port search from 64000) and the real headless engine.
    std::shared_ptr<AppDelegate> delegate;
    std::optional<std::string> startPageWhenViewLoads;
    // The delegate is captured by reference because it is assigned only after the factory is
    // installed. The factory runs during the launch, and the first call alone records the start
    // page, showing that it was set before the view loaded.
    platform::web::WebEngine::setFactory([&](platform::web::WebView& view) -> std::unique_ptr<platform::web::WebEngine> {
        if (!startPageWhenViewLoads) startPageWhenViewLoads = delegate->viewController->startPage().value_or("(unset)");
        return std::make_unique<platform::web::HeadlessEngine>(view);
    });
    delegate = std::make_shared<AppDelegate>();
    delegate->folders = folders();
    delegates.push_back(delegate);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(platform::ui::Application::shared(), {}));

    ASSERT_TRUE(delegate->webServer());
    const auto port = delegate->webServer()->port();
    ASSERT_GE(port, 64000);
    ASSERT_LE(port, 65534);
    // An empty optional never equals a string, so this also fails if no engine was created.
    EXPECT_EQ(startPageWhenViewLoads, address(*delegate));

    auto controller = delegate->viewController;
    auto webView = controller->webView();
    EXPECT_EQ(controller->launchView()->alpha(), 1);
    // The load completes through the main queue, which runs only while the test drives it; that is
    // why the view was still opaque just above.
    ASSERT_TRUE(MainQueue::shared().runUntil([&] { return controller->launchView()->alpha() == 0; },
                                             std::chrono::seconds(10)));
    auto* engine = dynamic_cast<platform::web::HeadlessEngine*>(&webView->engine());
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->lastStatus(), 200);
    EXPECT_EQ(engine->lastBody(), "<html>packaged</html>");  // the staged index.html, as the server sends "/"
    ASSERT_TRUE(webView->URL());
    EXPECT_EQ(webView->URL()->absoluteString(), address(*delegate));
    auto fade = lastAlphaAnimation();
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->first, 0.25);
}

TEST_F(LaunchTest, RunsItsStepsInOrderAndTheServerAddressBeatsTheConfiguredStartPage) {
    TempDir::write(bundle / "www/other.html", "other");
    // The port is not known in advance, hence the wildcard. The configured page really exists, so
    // only precedence can explain its not being loaded.
    writeConfig(R"({"startPage":"other.html","allowNavigation":["http://localhost:*"]})");
    auto delegate = launch<EphemeralServerDelegate>();
    EXPECT_TRUE(delegate->controllerReady);  // step 1 before step 2
    EXPECT_FALSE(delegate->windowMade);      // the shell's launch comes last
    EXPECT_EQ(delegate->contentPath, library / "NoCloud/www");
    EXPECT_TRUE(std::filesystem::exists(library / "NoCloud/www/index.html"));
    EXPECT_EQ(delegate->viewController->startPage(), address(*delegate));
    EXPECT_EQ(delegate->window->rootViewController(), delegate->viewController);
    auto loads = eventsStartingWith("load");
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.front(), "loadRequest " + address(*delegate) + " cache=0 timeout=20");
}

TEST_F(LaunchTest, WithoutAnAddressThePackagedStartPageLoads) {
    auto delegate = launch<NoServerDelegate>();
    ASSERT_TRUE(std::filesystem::exists(library / "NoCloud/www/index.html"));  // staged, but not shown
    EXPECT_EQ(delegate->viewController->startPage(), "index.html");
    // Comparing the whole list also proves that there was exactly one load. The start page stays
    // relative, while the request resolves it against the bundle's www folder, not the staged
    // copy.
    EXPECT_EQ(eventsStartingWith("load"),
              std::vector<std::string>{"loadRequest file://" + bundle.path() + "/www/index.html cache=0 timeout=20"});
}

TEST_F(LaunchTest, LaunchViewStaysOpaqueUntilAPageFinishes) {
    auto delegate = launch<NoServerDelegate>();
    auto controller = delegate->viewController;
    auto* engine = ScriptableEngine::of(*controller->webView());
    ASSERT_TRUE(engine);
    EXPECT_EQ(controller->launchView()->alpha(), 1);
    MainQueue::shared().drain();
    engine->failLoad("The page never loads.");
    // Draining runs whatever the failure queued, so the view is checked after any late fade could
    // have begun.
    MainQueue::shared().drain();
    EXPECT_EQ(controller->launchView()->alpha(), 1);
    EXPECT_FALSE(lastAlphaAnimation());

    engine->finishLoad();
    EXPECT_EQ(controller->launchView()->alpha(), 0);
}

TEST_F(LaunchTest, ReturnsTrueWhenStagingAndEveryPortFail) {
    // With the folder gone, both the copy and the lookup of the packaged page fail, yet the launch
    // must still return true and show its window.
    std::filesystem::remove_all(bundle / "www");
    auto delegate = launch<UnstartedServerDelegate>();  // EXPECTs true
    EXPECT_TRUE(systemLogHas("ERROR: Start Page at 'www/index.html' was not found."));
    auto lines = capture.systemLines();
    // Only the prefix is compared, since rfind with position 0 tests how the line starts; the rest
    // of the message may vary.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Error copying www folder: ", 0) == 0; }));
    EXPECT_EQ(delegate->viewController->startPage(), "index.html");
    EXPECT_EQ(delegate->viewController->launchView()->alpha(), 1);
    EXPECT_TRUE(delegate->window->isKeyWindow());
}

TEST_F(LaunchTest, ConfigureWebViewLeavesTheStartPageWithoutAnAddress) {
    AppDelegate delegate;
    // No launch runs here, so the start page is still unset. An empty result shows that
    // configureWebView itself fills in no default, unlike the "index.html" seen after a full
    // launch.
    delegate.viewController = std::make_shared<MainViewController>(bundle.path());
    delegate.configureWebView();  // no server at all
    EXPECT_FALSE(delegate.viewController->startPage());
    delegate.setWebServer(platform::http::WebServer::create());
    delegate.configureWebView();  // a server that is not listening
    EXPECT_FALSE(delegate.viewController->startPage());
}

TEST_F(LaunchTest, ALaunchThatReplacedTheContentEmptiesTheWebCacheBeforeTheStartPageLoads) {
    // Filters the events down to cache removals and page requests but keeps their order, which is
    // what the test compares. It reads the live list, so each call reflects the moment.
    auto firstLoads = [this] {
        std::vector<std::string> found;
        for (const auto& line : events)
            if (line == "removeCachedResponses" || line.rfind("loadRequest", 0) == 0) found.push_back(line);
        return found;
    };
    const std::string startPage = "loadRequest file://" + bundle.path() + "/www/index.html cache=0 timeout=20";

    launch<NoServerDelegate>();  // first launch: the content directory is made
    EXPECT_EQ(firstLoads(), (std::vector<std::string>{"removeCachedResponses", startPage}));

    events.clear();
    // Shared state is reset between launches, but the library folder stays, so the second launch
    // finds the content staged by the first.
    resetShared();
    launch<NoServerDelegate>();  // same version: nothing replaced, the cache is kept
    EXPECT_EQ(firstLoads(), std::vector<std::string>{startPage});

    events.clear();
    resetShared();
    TempDir::write(bundle / "www/version.json", R"({"version":"1.1"})");
    // The completion of the removal is now held until the test runs it, which makes the wait
    // before the start page observable.
    ScriptableEngine::holdCacheRemovals(true);
    launch<NoServerDelegate>();  // an upgrade: the start page waits for the cache
    MainQueue::shared().drain();
    platform::ui::Application::shared().enterBackground();  // no reload on the way either
    platform::ui::Application::shared().enterForeground();
    EXPECT_EQ(firstLoads(), std::vector<std::string>{"removeCachedResponses"});
    ASSERT_EQ(ScriptableEngine::pendingCacheRemovals().size(), 1u);
    // Running the held completion releases the load at once; no drain is needed before the next
    // check.
    ScriptableEngine::pendingCacheRemovals().front()();
    EXPECT_EQ(firstLoads(), (std::vector<std::string>{"removeCachedResponses", startPage}));
}

TEST_F(LaunchTest, ADevServerAddressIsTheStartPageAndItsOriginTheApps) {
    writeConfig(R"({"startPage":"https://example.com/","allowNavigation":["http://localhost:64000"]})");
    auto delegate = std::make_shared<EphemeralServerDelegate>();
    delegate->folders = folders();
    // This has to be set before the launch, so launch() cannot be used here.
    delegate->folders.developmentServer = "http://localhost:5173/";
    delegates.push_back(delegate);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(platform::ui::Application::shared(), {}));

    EXPECT_EQ(delegate->contentPath, library / "NoCloud/www");  // the packaged content is still served
    EXPECT_EQ(delegate->viewController->startPage(), "http://localhost:5173/");
    auto loads = eventsStartingWith("load");
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.front(), "loadRequest http://localhost:5173/ cache=0 timeout=20");
    EXPECT_TRUE(systemLogHas("Dev server: the main web view loads http://localhost:5173/; its origin reaches the "
                             "plug-ins and the console."));
    EXPECT_TRUE(systemLogHas("The start page https://example.com/ of the configuration is ignored: the main web view "
                             "loads http://localhost:5173/."));
    // The configuration allows only port 64000, so access for 5173 must come from the development
    // address. Port 5174 is another origin and stays refused.
    EXPECT_TRUE(delegate->viewController->configuration().allowsScriptAccessFrom("http://localhost:5173/src/App.vue"));
    EXPECT_FALSE(delegate->viewController->configuration().allowsScriptAccessFrom("http://localhost:5174/"));
}
