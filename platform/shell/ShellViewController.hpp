#pragma once

#include "loopview/Plugin.hpp"
#include "platform/shell/BridgeHost.hpp"
#include "platform/shell/ContentProcessRecovery.hpp"
#include "platform/shell/ShellConfiguration.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/NavigationDelegate.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {
class WebView;
}

namespace platform::shell {

class ScriptBridge;
class ShellCommandDelegate;

// The shell's main view controller: owns the main web view, the launch view,
// the start page and the plug-ins, which its script bridge routes calls to.
//
// viewDidLoad: reads the configuration (a start page there applies only when
// none is set yet; default "index.html") and says once for each service whose
// plug-in class is not registered, makes the main web view (filling the
// root view, carrying the script bridge) and the launch view over it (same
// size and centre, the launch screen from the bundle, alpha 0), then loads the
// start page: text containing "://" is the URL; anything else is a file in the
// packaged content directory (query and fragment kept), loaded through the
// shell's packaged-file path; timeout 20 s, default cache policy.
// Each finished page load shows the web view and fades the launch view out
// (0.25 s by default). A document answered with an HTTP error (4xx, 5xx) is
// not shown: one line, then the error page (or a page saying what came back);
// a reload asks for that address again. On every application state change while the web view
// shows no page (no URL, empty, about:blank) and is not loading one, the
// start page is loaded again.
class ShellViewController : public ui::ViewController, public web::NavigationDelegate, public BridgeHost {
public:
    // resourceDirectory: the bundle's resources (AppFolders::bundle), where the
    // configuration, the launch screen and the packaged content are.
    explicit ShellViewController(std::string resourceDirectory);
    ~ShellViewController() override;

    const std::string& resourceDirectory() const { return resourceDirectory_; }
    const std::optional<std::string>& startPage() const { return startPage_; }
    void setStartPage(std::string startPage) { startPage_ = std::move(startPage); }
    // When set before the view loads, the web engine's HTTP cache is emptied
    // before the start page loads (the app sets it when its content changed,
    // since what the engine cached at the last launch is stale then).
    void setClearsCacheBeforeStartPage(bool clears) { clearsCacheBeforeStartPage_ = clears; }
    // The origin of `url` is the app's own, whatever the configuration lists:
    // the main web view may show it and its pages reach the plug-ins and the
    // console (a framework's dev server, --dev-url). A loopback http(s)
    // address only; set before the view loads.
    void setAppOrigin(std::string url) { appOrigin_ = std::move(url); }

    std::shared_ptr<ui::View> launchView() const { return launchView_; }
    std::shared_ptr<web::WebView> webView() const { return webView_; }
    std::shared_ptr<ShellCommandDelegate> commandDelegate() const { return commandDelegate_; }
    const ShellConfiguration& configuration() const { return configuration_; }

    void loadView() override;
    void viewDidLoad() override;

    // The plug-in for a service name (made on first use), or null if the
    // configuration maps no registered class to it.
    std::shared_ptr<loopview::Plugin> pluginForService(const std::string& serviceName) override;
    bool isMainWebView(const web::WebView& view) const override { return webView_.get() == &view; }

    // Launch view control (the shell's settings and scripts use these).
    void showLaunchView();
    // Orientations the main view allows: a lock (from page scripts) narrows
    // them; nullopt lifts it. The interface turns at once when it must.
    void setOrientationLock(std::optional<ui::InterfaceOrientationMask> mask);
    const std::optional<ui::InterfaceOrientationMask>& orientationLock() const { return orientationLock_; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
    void hideLaunchView(double fadeDuration);

    // Main web view delegate: allowed origins only; load finished fades.
    void decidePolicyForNavigationAction(web::WebView& webView, const web::NavigationAction& action,
                                         web::DecisionHandler decisionHandler) override;
    void didStartNavigation(web::WebView& webView) override;
    void didFinishNavigation(web::WebView& webView) override;
    void didFailNavigation(web::WebView& webView, const Error& error) override;
    // The page's process ended: the page is reloaded, or after repeated ends
    // within a short time the launch view comes back with a card that says
    // so and offers Reload (ShellContentProcess.cpp).
    void webContentProcessDidTerminate(web::WebView& webView, web::WebProcessTermination reason) override;

    // The address the start page resolves to (for tests and diagnostics).
    std::optional<std::string> resolvedStartPageURL() const;
    void loadStartPage();
    // Reloads the main web view's page (the start page when it shows none),
    // after every plug-in made so far has been reset.
    void reloadPage();

private:
    void reloadIfShowingNoPage();
    void showPageEndedCard(web::WebProcessTermination reason);
    // A reload by any way (F5 too) answers the card: it goes, the count restarts.
    void putAwayPageEndedCard();
    // A main-frame document answered with an HTTP error: one line, then the
    // configured error page, else a page of ours saying what was asked for
    // and what came back.
    void showHttpError(const Error& error);
    // Loads the configured error page; false (with a line when it is missing)
    // when there is none to load.
    bool loadErrorPage();
    // The error page or our own error text is what the view shows.
    bool showsErrorDisplay(const std::optional<Url>& url) const;
    // Runs a lifecycle hook of every plug-in made so far.
    void eachPlugin(void (*hook)(loopview::Plugin&));

    const std::string resourceDirectory_;
    std::optional<std::string> startPage_;
    ShellConfiguration configuration_;
    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<ui::View> launchView_;
    std::shared_ptr<ShellCommandDelegate> commandDelegate_;
    std::shared_ptr<ScriptBridge> bridge_;
    // The main web view's page dialogs are the engine's own, as a shell's are.
    std::shared_ptr<web::UIDelegate> uiDelegate_ = std::make_shared<web::UIDelegate>();
    std::map<std::string, std::shared_ptr<loopview::Plugin>> plugins_;
    std::vector<std::uint64_t> observers_;
    bool errorPageLoading_ = false;
    std::optional<ui::InterfaceOrientationMask> orientationLock_;
    bool loadRequested_ = false;  // a load asked for that the engine has not started yet
    bool clearsCacheBeforeStartPage_ = false;
    ContentProcessRecovery recovery_;
    std::weak_ptr<ui::ViewController> pageEndedCard_;
    std::optional<std::string> appOrigin_;
    // The address whose HTTP error is shown: a reload asks for it again.
    std::optional<Url> failedPage_;
};

} // namespace platform::shell
