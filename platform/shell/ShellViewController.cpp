/*
 * Runs the window around the app's main web view: it reads the configuration, wires the view to
 * the script bridge and the plug-ins, loads the start page and answers the view's navigation
 * callbacks. viewDidLoad builds everything once, and after that the callbacks drive the state.
 * Three members carry it between them: loadRequested_ marks a load asked for but not yet begun,
 * errorPageLoading_ marks the configured error page on its way, and failedPage_ keeps the address
 * that an error display stands in for. Plug-ins are made when first asked for, are reset whenever
 * a page starts, and have their work stopped with the controller.
 */
#include "platform/shell/ShellViewController.hpp"

#include "platform/shell/OpenedLinks.hpp"

#include "platform/foundation/HtmlEscape.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/shell/LaunchScreen.hpp"
#include "platform/shell/PackagedContent.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellCommandDelegate.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "platform/web/HttpStatusError.hpp"
#include "platform/web/WebView.hpp"

#include <chrono>

namespace platform::shell {
namespace {

using log::format;

// Also bounds the loads of the error page and of a page asked for again after an HTTP error.
constexpr double kStartPageTimeout = 20.0;
constexpr const char* kDefaultStartPage = "index.html";

std::optional<Url> packagedContentBaseURL(const std::string& resources) {
    return Url::urlWithString("file://" + packagedContentDirectory(resources) + "/");
}

} // namespace

ShellViewController::ShellViewController(std::string resourceDirectory)
    : resourceDirectory_(std::move(resourceDirectory)) {}

ShellViewController::~ShellViewController() {
    // The observers hold the controller weakly, so a late notification does nothing; removing them
    // keeps dead entries from piling up in the shared application object.
    for (auto id : observers_) ui::Application::shared().removeObserver(id);
    // Work a plug-in left running ends with the controller it served.
    for (const auto& [service, plugin] : plugins_) stopPluginWork(*plugin);
}

void ShellViewController::loadView() {
    ui::ViewController::loadView();
    view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

// The order matters: the start page is settled first, then the origins derived from it, then the
// bridge that is given both, and the first load comes last, when delegates and handlers are in
// place.
void ShellViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    configuration_ = ShellConfiguration::load(appendingPathComponent(resourceDirectory_, "config.json"));
    // An address in the configuration reads as where the app's pages come
    // from; it is only the start page when the app has no server address.
    if (startPage_ && configuration_.startPage && configuration_.startPage->find("://") != std::string::npos &&
        *configuration_.startPage != *startPage_)
        log::system(format("The start page %@ of the configuration is ignored: the main web view loads %@.",
                           {*configuration_.startPage, *startPage_}));
    // A start page set beforehand wins over the configuration, and "index.html" stands in when
    // neither names one. The origin step below needs the final value.
    if (!startPage_) startPage_ = configuration_.startPage.value_or(kDefaultStartPage);
    if (configuration_.ownOriginByDefault) configuration_.allowOwnOrigin(*startPage_);
    // Allowed even when the configuration brings its own allowNavigation list, unlike the start
    // page's origin above.
    if (appOrigin_) configuration_.allowOwnOrigin(*appOrigin_);
    // An unregistered class is only reported here; the view still loads, and pluginForService
    // answers null for that service.
    for (const auto& [service, className] : configuration_.plugins) {
        if (!PluginRegistry::shared().contains(className))
            log::system(format("The plug-in class '%@' of the service '%@' is not registered.", {className, service}));
    }

    // Needs a shared_ptr that already owns the controller, so this wiring could not be done in the
    // constructor.
    auto self = std::static_pointer_cast<ShellViewController>(shared_from_this());
    const auto& root = view();
    const ui::Rect bounds = root->bounds();

    webView_ = web::WebView::create(bounds);
    webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    webView_->setNavigationDelegate(std::weak_ptr<web::NavigationDelegate>(self));
    webView_->setUIDelegate(uiDelegate_);
    // didFailNavigation counts on this: an answer with an error status arrives there as an error
    // of the HTTP status domain and goes on to showHttpError.
    webView_->setFailsOnHttpErrors(true);
    commandDelegate_ = std::make_shared<ShellCommandDelegate>(webView_);
    bridge_ = std::make_shared<ScriptBridge>(
        self, ScriptBridge::Settings{resourceDirectory_, resolvedStartPageURL(), configuration_, commandDelegate_});
    bridge_->install(*webView_);
    // Lines on standard output come only from the top document of one of our
    // own pages: a frame or another origin could otherwise put words, or a
    // marker such as "loaded", in the app's output.
    std::weak_ptr<ScriptBridge> weakBridge = bridge_;
    // The engine's permission requests: what the configuration grants, and
    // only to the pages that may call plug-ins (the app's own); another page
    // this view shows gets nothing, as the web window and the in-app browser
    // get nothing (their views have no policy).
    webView_->setPermissionPolicy(
        [weakBridge, granted = configuration_.enginePermissions](const web::PermissionRequest& request) {
            // With the bridge gone the answer is no. A request naming several kinds gets a single
            // answer for all of them.
            auto bridge = weakBridge.lock();
            return bridge && bridge->allowsOrigin(request.page) && granted.allowsAll(request.kinds);
        });
    webView_->setConsoleHandler([weakBridge](const web::ConsoleMessage& message) {
        auto bridge = weakBridge.lock();
        if (bridge && message.isMainFrame && bridge->allowsOrigin(message.frameURL))
            log::output(web::consoleLine("console", message));
    });
    root->addSubview(webView_);

    // Added after the web view, so it lies above it and can cover the page; it begins transparent
    // until showLaunchView is called.
    launchView_ = LaunchScreen::load(LaunchScreen::pathIn(resourceDirectory_)).makeView(webView_->frame());
    launchView_->setAlpha(0);
    root->addSubview(launchView_);

    std::weak_ptr<ShellViewController> weak = self;
    for (auto name : {ui::ApplicationNotification::DidBecomeActive, ui::ApplicationNotification::WillResignActive,
                      ui::ApplicationNotification::WillEnterForeground, ui::ApplicationNotification::DidEnterBackground}) {
        // All four state changes check for a missing page, but only entering the background and
        // returning from it reach the plug-ins. The ids are kept for the destructor.
        observers_.push_back(ui::Application::shared().addObserver(name, [weak, name] {
            auto controller = weak.lock();
            if (!controller) return;
            controller->reloadIfShowingNoPage();
            if (name == ui::ApplicationNotification::DidEnterBackground)
                controller->eachPlugin([](loopview::Plugin& plugin) { plugin.onPause(); });
            if (name == ui::ApplicationNotification::WillEnterForeground)
                controller->eachPlugin([](loopview::Plugin& plugin) { plugin.onResume(); });
        }));
    }

    if (clearsCacheBeforeStartPage_) {
        // Cleared first, so the cache is emptied for one start only.
        clearsCacheBeforeStartPage_ = false;
        loadRequested_ = true;  // no reload on a state change while the cache is being emptied
        webView_->removeCachedResponses([weak] {
            if (auto controller = weak.lock()) controller->loadStartPage();
        });
        // The load waits for the callback above; going on would start it while old responses are
        // still being removed.
        return;
    }
    loadStartPage();
}

// Steps in only when the view exists, is idle and has no load pending. No address, an empty one
// and "about:blank" count as no page; an error text does not, since it has the packaged folder's
// address.
void ShellViewController::reloadIfShowingNoPage() {
    if (!webView_ || webView_->isLoading() || loadRequested_) return;
    const auto& url = webView_->URL();
    if (url && !url->absoluteString().empty() && url->absoluteString() != "about:blank") return;
    loadStartPage();
}

std::optional<std::string> ShellViewController::resolvedStartPageURL() const {
    const std::string page = startPage_.value_or(kDefaultStartPage);
    if (page.find("://") != std::string::npos) {
        if (auto url = Url::urlWithString(page); url && url->scheme()) return url->absoluteString();
        return std::nullopt;
    }
    if (auto url = packagedFileURL(resourceDirectory_, page)) return url->absoluteString();
    return std::nullopt;
}

void ShellViewController::loadStartPage() {
    if (!webView_) return;
    // Set before the request, as the navigation starts later: a state change in between would
    // otherwise ask for the page a second time.
    loadRequested_ = true;
    const std::string page = startPage_.value_or(kDefaultStartPage);
    if (auto resolved = resolvedStartPageURL()) {
        webView_->loadRequest(web::URLRequest(Url::urlWithString(*resolved), web::URLRequestCachePolicy::UseProtocolCachePolicy,
                                         kStartPageTimeout));
        return;
    }
    const std::string text = format("ERROR: Start Page at '%@/%@' was not found.", {kPackagedContentFolder, page});
    log::system(text);
    if (loadErrorPage()) return;
    // The page name comes from the configuration, so it is escaped before it goes into markup.
    webView_->loadHTMLString("<html><body><p>" + escapeHtml(text) + "</p></body></html>", packagedContentBaseURL(resourceDirectory_));
}

// Serves the automatic reload after a content process ended as well as the Reload button. The
// count of ended processes is cleared only if a card was up, so automatic reloads keep adding to
// it.
void ShellViewController::reloadPage() {
    if (!webView_) return;
    putAwayPageEndedCard();
    // Before the reload, so what the page opened goes before it comes back.
    eachPlugin(&resetPlugin);
    // Over an HTTP error, the page asked for, not the error display.
    if (auto failed = std::exchange(failedPage_, std::nullopt)) {
        // The exchange has already emptied failedPage_; if this load fails with an HTTP status
        // again, showHttpError fills it anew.
        webView_->loadRequest(web::URLRequest(*failed, web::URLRequestCachePolicy::UseProtocolCachePolicy, kStartPageTimeout));
        return;
    }
    // When the view reports that it could not reload, the start page is loaded from scratch.
    if (!webView_->reload()) loadStartPage();
}

// Makes one object per service name and keeps it, so two services naming the same class get
// separate plug-ins. A class that is registered but not listed in the configuration's plugins
// stays out of reach here.
std::shared_ptr<loopview::Plugin> ShellViewController::pluginForService(const std::string& serviceName) {
    if (auto found = plugins_.find(serviceName); found != plugins_.end()) return found->second;
    auto className = configuration_.plugins.find(serviceName);
    if (className == configuration_.plugins.end()) return nullptr;
    auto plugin = PluginRegistry::shared().create(className->second);
    if (!plugin) return nullptr;  // said once when the view loaded
    attachPlugin(*plugin, std::static_pointer_cast<ShellViewController>(shared_from_this()), webView_);
    // Stored before pluginInitialize runs, so a lookup of the same service from inside that hook
    // finds this object and does not make a second one. Attaching comes earlier still, so the hook
    // already has its controller and web view.
    plugins_.emplace(serviceName, plugin);
    plugin->pluginInitialize();
    return plugin;
}

void ShellViewController::setOrientationLock(std::optional<ui::InterfaceOrientationMask> mask) {
    // Stored before the device is told, so supportedInterfaceOrientations already answers with the
    // new mask; nullopt lifts the lock and the base class decides again.
    orientationLock_ = mask;
    ui::Device::followSupportedOrientations();
}

ui::InterfaceOrientationMask ShellViewController::supportedInterfaceOrientations() const {
    return orientationLock_ ? *orientationLock_ : ui::ViewController::supportedInterfaceOrientations();
}

void ShellViewController::showLaunchView() {
    if (launchView_) launchView_->setAlpha(1);
}

// The view only turns transparent and stays in place, so showLaunchView can bring it back later.
void ShellViewController::hideLaunchView(double fadeDuration) {
    if (!launchView_) return;
    auto launch = launchView_;
    ui::View::animateWithDuration(fadeDuration, [launch] { launch->setAlpha(0); });
}

// Every path calls decisionHandler exactly once. An action without an address is refused when it
// targets the main frame.
void ShellViewController::decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                                          web::DecisionHandler decisionHandler) {
    // Frames inside an allowed page may show what they like: they reach no
    // plug-in unless their own origin is allowed too (see ScriptBridge).
    if (!action.targetsMainFrame) {
        decisionHandler(web::NavigationActionPolicy::Allow);
        return;
    }
    const auto& url = action.request.URL();
    // Our own error texts (loaded on the packaged folder's address) are shown whatever the list says.
    if (url && (configuration_.allowsNavigationTo(url->absoluteString()) || isPackagedContentURL(resourceDirectory_, *url) ||
                showsErrorDisplay(url))) {
        decisionHandler(web::NavigationActionPolicy::Allow);
        return;
    }
    // A page can ask for these in a loop: held back after the first few.
    std::string hint;
    // A loopback page (the app's own server, a dev server) is most likely
    // meant: say which entry lets it in, any port, as the app's port varies.
    if (url && url->host() && url->isHttpFamily() &&
        (*url->host() == "localhost" || *url->host() == "127.0.0.1" || *url->host() == "[::1]" || *url->host() == "::1"))
        hint = format(" The entry \"%@://%@:*\" in allowNavigation would allow it.",
                      {*url->scheme(), *url->host() == "::1" ? std::string("[::1]") : *url->host()});
    log::systemRepeated("navigation refused",
                        format("Refused navigation of the main web view to %@.",
                               {url ? std::optional<std::string_view>(url->absoluteString()) : std::nullopt}) +
                            hint);
    // A refused load never reaches didStartNavigation, so the mark is cleared here; left set, it
    // would keep reloadIfShowingNoPage from acting.
    loadRequested_ = false;
    decisionHandler(web::NavigationActionPolicy::Cancel);
}

void ShellViewController::didStartNavigation(web::WebView&) {
    loadRequested_ = false;
    OpenedLinks::shared().pageLoading();
    eachPlugin(&resetPlugin);
}

// A copy, so a plug-in's hook may make another plug-in.
void ShellViewController::eachPlugin(void (*hook)(loopview::Plugin&)) {
    // A plug-in made during the round is not visited in it.
    auto plugins = plugins_;
    for (const auto& [service, plugin] : plugins) hook(*plugin);
}

void ShellViewController::didFinishNavigation(web::WebView& webView) {
    // An error display finishing keeps failedPage_, so a later reload still asks for the page that
    // failed; any other page finishing makes it obsolete.
    if (failedPage_ && !showsErrorDisplay(webView.URL())) failedPage_.reset();
    errorPageLoading_ = false;
    loadRequested_ = false;
    webView.setHidden(false);
    if (&webView == webView_.get()) OpenedLinks::shared().pageLoaded(webView_);
    // Without autoHide the launch view stays as it is until something else calls hideLaunchView.
    if (!configuration_.launchAutoHide) return;
    const double fade = configuration_.launchFadeDuration;
    if (configuration_.launchDelay <= 0) {
        hideLaunchView(fade);
        return;
    }
    std::weak_ptr<ShellViewController> weak = std::static_pointer_cast<ShellViewController>(shared_from_this());
    // The delay is in seconds with fractions: 0.5 becomes 500 ms in the clock's own ticks. The
    // fade is captured by value, and the controller weakly, as it may be gone by then.
    dispatch::MainQueue::shared().asyncAfter(
        std::chrono::duration_cast<dispatch::MainQueue::Clock::duration>(std::chrono::duration<double>(configuration_.launchDelay)),
        [weak, fade] {
            if (auto controller = weak.lock()) controller->hideLaunchView(fade);
        });
}

// HTTP errors take their own way; other failures are logged and lead to the configured error page.
// If "error.html" then fails too, errorPageLoading_ is still true, so the second call clears it
// and stops.
void ShellViewController::didFailNavigation(web::WebView&, const Error& error) {
    loadRequested_ = false;
    if (error.domain() == web::kHttpStatusErrorDomain) {
        showHttpError(error);
        return;
    }
    log::system(format("Failed to load webpage with error: %@", {error.localizedDescription()}));
    // The error page itself failing must not loop.
    if (errorPageLoading_ || !configuration_.errorPage) {
        errorPageLoading_ = false;
        return;
    }
    if (auto errorURL = packagedFileURL(resourceDirectory_, *configuration_.errorPage)) {
        errorPageLoading_ = true;
        webView_->loadRequest(web::URLRequest(errorURL, web::URLRequestCachePolicy::UseProtocolCachePolicy, kStartPageTimeout));
    }
}

// True means the error page was requested, not that it arrived. On false nothing was loaded, and
// the caller shows its own text.
bool ShellViewController::loadErrorPage() {
    if (!configuration_.errorPage) return false;
    if (auto errorURL = packagedFileURL(resourceDirectory_, *configuration_.errorPage)) {
        errorPageLoading_ = true;
        webView_->loadRequest(
            web::URLRequest(errorURL, web::URLRequestCachePolicy::UseProtocolCachePolicy, kStartPageTimeout));
        return true;
    }
    log::system(format("The error page '%@' was not found either.", {*configuration_.errorPage}));
    return false;
}

void ShellViewController::showHttpError(const Error& error) {
    log::system("Main view: " + error.localizedDescription());
    const std::string asked = web::httpStatusErrorURL(error);
    // Empty if the address does not parse; reloadPage then does an ordinary reload.
    failedPage_ = Url::urlWithString(asked);
    // If the error page itself was on its way, it is not tried again and the built-in text below
    // takes its place.
    if (!errorPageLoading_ && loadErrorPage()) return;
    errorPageLoading_ = false;
    webView_->loadHTMLString(web::httpErrorPage(error, asked), packagedContentBaseURL(resourceDirectory_));
}

// Compares whole addresses, so the error page's address with a query added does not match.
// decidePolicyForNavigationAction uses it to let our own displays through, didFinishNavigation to
// tell them from real pages.
bool ShellViewController::showsErrorDisplay(const std::optional<Url>& url) const {
    if (!url) return false;
    const std::string shown = url->absoluteString();
    if (auto base = packagedContentBaseURL(resourceDirectory_); base && base->absoluteString() == shown) return true;
    if (!configuration_.errorPage) return false;
    auto errorURL = packagedFileURL(resourceDirectory_, *configuration_.errorPage);
    return errorURL && errorURL->absoluteString() == shown;
}

} // namespace platform::shell
