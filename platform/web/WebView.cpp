/*
 * Sits between the application and a WebEngine: requests are passed down to the engine, and the
 * engine's reports come back through the engine* methods, which update the view's state and then
 * tell the delegate or handler. Delegates are held weakly and locked for each call, so an expired
 * one counts as none. Callbacks may release the view, which is why the reporting methods hold a
 * strong reference to it while they run.
 */
#include "platform/web/WebView.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::web {

std::shared_ptr<WebView> WebView::create(ui::Rect frame) { return std::make_shared<WebView>(frame); }

// The engine is made while the view is still being constructed, and engine_ is the first member
// declared: a factory may keep the reference but must not call into the view yet.
WebView::WebView(ui::Rect frame) : ui::View(frame), engine_(WebEngine::make(*this)) {}

WebView::~WebView() = default;

void WebView::loadRequest(const URLRequest& request) { engine_->loadRequest(request); }

void WebView::loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) {
    engine_->loadHTMLString(html, baseURL);
}

void WebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
    engine_->evaluateJavaScript(script, std::move(completion));
}

void WebView::removeCachedResponses(std::function<void()> done) { engine_->removeCachedResponses(std::move(done)); }

void WebView::stopLoading() {
    engine_->stopLoading();
    loading_ = false;
}

// Works from the committed address, not the last one requested. When the engine has no reload of
// its own, that address is loaded as a new request with the default cache policy.
bool WebView::reload() {
    if (!url_ || url_->absoluteString().empty()) return false;
    if (!engine_->reload()) engine_->loadRequest(URLRequest(url_));
    return true;
}

void WebView::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { navDelegate_ = std::move(delegate); }

void WebView::setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

void WebView::addUserScriptAtDocumentStart(const std::string& source) { engine_->addUserScriptAtDocumentStart(source); }

void WebView::addScriptMessageHandler(const std::string& name, std::function<void(const ScriptMessage&)> handler) {
    // A second registration under the same name replaces the handler, and the engine is told
    // again.
    handlers_[name] = std::move(handler);
    engine_->addScriptMessageHandler(name);
}

void WebView::setConsoleHandler(std::function<void(const ConsoleMessage&)> handler) {
    // Capture is requested only when going from no handler to one; swapping one handler for
    // another does not repeat it.
    const bool first = !consoleHandler_;
    consoleHandler_ = std::move(handler);
    if (first && consoleHandler_) engine_->captureConsole();
}

void WebView::engineDidReceiveConsoleMessage(const ConsoleMessage& message) {
    if (!consoleHandler_) return;
    auto keep = weak_from_this().lock();
    auto handler = consoleHandler_;  // the handler may replace itself
    handler(message);
}

void WebView::engineDecidePolicy(const NavigationAction& action, std::function<void(NavigationActionPolicy)> then) {
    // Shared by every copy of the handler, so the once-only rule holds even if the delegate copies
    // it and answers later.
    auto decided = std::make_shared<bool>(false);
    DecisionHandler handler = [decided, then = std::move(then)](NavigationActionPolicy policy) {
        if (*decided) {
            log::system("WebView: navigation decision handler called more than once; later call ignored");
            return;
        }
        *decided = true;
        if (then) then(policy);
    };
    auto keep = weak_from_this().lock();  // the delegate may drop the last reference
    if (auto delegate = navDelegate_.lock()) delegate->decidePolicyForNavigationAction(*this, action, handler);
    else handler(NavigationActionPolicy::Allow);
}

void WebView::engineDidStart() {
    auto keep = weak_from_this().lock();
    loading_ = true;
    if (auto delegate = navDelegate_.lock()) delegate->didStartNavigation(*this);
}

// The only place the address changes. Committing without one leaves reload() nothing to load, so
// it returns false.
void WebView::engineDidCommit(std::optional<Url> url) {
    url_ = std::move(url);
    recordChange();
}

void WebView::engineDidFinish() {
    auto keep = weak_from_this().lock();
    // Cleared before the delegate is told, so that a load it starts from the callback is not
    // marked as finished afterwards.
    loading_ = false;
    if (auto delegate = navDelegate_.lock()) delegate->didFinishNavigation(*this);
}

void WebView::engineDidFail(const Error& error) {
    auto keep = weak_from_this().lock();
    loading_ = false;
    if (auto delegate = navDelegate_.lock()) delegate->didFailNavigation(*this, error);
}

void WebView::engineWebContentProcessDidTerminate(WebProcessTermination reason) {
    auto keep = weak_from_this().lock();
    loading_ = false;
    if (auto delegate = navDelegate_.lock()) delegate->webContentProcessDidTerminate(*this, reason);
}

void WebView::engineDidReceiveScriptMessage(const ScriptMessage& message) {
    auto keep = weak_from_this().lock();
    auto it = handlers_.find(message.name);
    // Messages under an unregistered name, or one with an empty handler, are dropped.
    if (it == handlers_.end() || !it->second) return;
    auto handler = it->second;  // the handler may replace itself
    handler(message);
}

std::optional<ScriptDialogAnswer> WebView::engineRunScriptDialog(ScriptDialogKind kind) const {
    if (uiDelegate_.lock()) return std::nullopt;
    ScriptDialogAnswer answer;
    // Only before-unload is confirmed, so a page cannot hold up leaving it; the text stays absent
    // for every kind.
    answer.confirmed = kind == ScriptDialogKind::BeforeUnload;
    return answer;
}

// With no policy set the answer is false.
bool WebView::enginePermits(const PermissionRequest& request) const {
    return permissionPolicy_ && permissionPolicy_(request);
}

// Goes through enginePermits, so a request and a mere query get their answer from the same policy.
bool WebView::engineDecidePermission(const PermissionRequest& request) {
    const bool allowed = enginePermits(request);
    // A page can ask again and again: the log holds repeats back.
    log::systemRepeated("Permission request", permissionDecisionLine(request, allowed));
    return allowed;
}

} // namespace platform::web
