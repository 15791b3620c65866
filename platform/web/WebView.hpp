#pragma once

#include "platform/ui/View.hpp"
#include "platform/web/ConsoleMessage.hpp"
#include "platform/web/EnginePermissions.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/WebEngine.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

enum class ContentInsetAdjustmentBehavior { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

struct ScrollView {
    ContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Automatic;
};

struct ScriptMessage {
    std::string name;
    std::string bodyJson;              // the posted value as JSON text
    std::optional<Url> frameURL;       // the sending document's address when it sent it, when the engine knows it
    bool isMainFrame = true;
    // The sending document had a user gesture's transient activation when it
    // sent, as the engine's own script there read it (never the page's word).
    bool userActivation = false;
};

// A web view in the view tree. Navigation delegates are held weakly.
class WebView : public ui::View {
public:
    // Created with the engine factory's engine.
    static std::shared_ptr<WebView> create(ui::Rect frame = {});
    explicit WebView(ui::Rect frame);
    ~WebView() override;

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<Url>& baseURL);
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion);
    // An answer or a document event for the page's script layer (WebEngine::sendToPage).
    void sendToPage(PageCall call, const std::string& label, const std::string& arguments) {
        engine_->sendToPage(call, label, arguments);
    }
    void stopLoading();
    // Forgets every response the engine has cached; `done` runs once that is
    // over, on the main thread (a load issued from it sees no old answer).
    void removeCachedResponses(std::function<void()> done);
    // Reloads the committed page; without one, does nothing and answers false.
    bool reload();

    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate);
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate);
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }

    // The committed address (absent before the first commit).
    const std::optional<Url>& URL() const { return url_; }
    bool isLoading() const { return loading_; }
    ScrollView& scrollView() { return scroll_; }
    const ScrollView& scrollView() const { return scroll_; }

    void addUserScriptAtDocumentStart(const std::string& source);
    void addScriptMessageHandler(const std::string& name, std::function<void(const ScriptMessage&)> handler);
    // The main web view's: an HTTP error answer for its document fails the
    // load (see WebEngine::setFailsOnHttpErrors) rather than showing a blank page.
    void setFailsOnHttpErrors(bool fails) { engine_->setFailsOnHttpErrors(fails); }
    void setScriptMessagePages(const std::vector<std::string>& urlPrefixes) { engine_->setScriptMessagePages(urlPrefixes); }
    // Receives the page's console messages, from every frame: the handler
    // judges the sender. Set before the load whose messages it wants.
    void setConsoleHandler(std::function<void(const ConsoleMessage&)> handler);

    // Answers the engine's permission requests (geolocation, camera, ...):
    // true allows. Without one every request is denied, as the web window's
    // and the in-app browser's are.
    using PermissionPolicy = std::function<bool(const PermissionRequest&)>;
    void setPermissionPolicy(PermissionPolicy policy) { permissionPolicy_ = std::move(policy); }

    WebEngine& engine() { return *engine_; }
    const char* kindName() const override { return "webview"; }

    // --- Called by engines, on the main thread ---
    // Puts a navigation to the delegate (allow when there is none). The
    // handler given to the engine is called exactly once.
    void engineDecidePolicy(const NavigationAction& action, std::function<void(NavigationActionPolicy)> then);
    void engineDidStart();
    void engineDidCommit(std::optional<Url> url);
    void engineDidFinish();
    void engineDidFail(const Error& error);
    // A navigation refused after it had started: it ends, the page shown stays.
    void engineDidCancel() { loading_ = false; }
    // The content process ended: no load is under way any more.
    void engineWebContentProcessDidTerminate(WebProcessTermination reason);
    void engineDidReceiveScriptMessage(const ScriptMessage& message);
    void engineDidReceiveConsoleMessage(const ConsoleMessage& message);
    // A page dialog is due. Absent: the engine shows its own (a UI delegate
    // is set). Otherwise the answer to give at once, showing nothing: alert
    // returns, confirm is false, prompt null, before-unload lets the page go.
    std::optional<ScriptDialogAnswer> engineRunScriptDialog(ScriptDialogKind kind) const;
    // A permission request of the page: the policy's answer, with one line
    // in the system log saying what was asked, by whom, and the answer.
    bool engineDecidePermission(const PermissionRequest& request);
    // What a page's query of a permission is told: the answer a request
    // would get now, without a line.
    bool enginePermits(const PermissionRequest& request) const;

private:
    std::unique_ptr<WebEngine> engine_;
    std::weak_ptr<NavigationDelegate> navDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::optional<Url> url_;
    bool loading_ = false;
    ScrollView scroll_;
    std::map<std::string, std::function<void(const ScriptMessage&)>> handlers_;
    std::function<void(const ConsoleMessage&)> consoleHandler_;
    PermissionPolicy permissionPolicy_;
};

} // namespace platform::web
