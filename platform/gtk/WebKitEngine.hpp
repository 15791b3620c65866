#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/gtk/BridgeScripts.hpp"
#include "platform/gtk/LoadWhenShown.hpp"
#include "platform/gtk/ScriptAnswerChannel.hpp"
#include "platform/web/WebEngine.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::web {
class WebView;
}

namespace platform::gtk {

// One WebKitWebView per model web view. Every navigation of every frame goes
// to the model's decision (decide-policy); load progress, failures and script
// messages are reported to the model on the main thread.
//
// Limits of WebKitGTK 6.0 that shape this: a navigation action does not say
// which frame it targets (its web process extension API has no navigation
// hook either); only the response decision does
// (webkit_response_policy_decision_is_main_frame_main_resource). So a
// navigation that will reach a response decision is asked as a sub-frame's at
// its action and, when it turns out to be the main frame's, again at its
// response, before anything of it is shown; other navigation actions count
// as the main frame's (the stricter rule) and a new-window action as another
// frame's. A main-frame load that fails before its response is put to the
// main-frame rule then, so a refused one is not reported as a failure. A
// script message does not say who sent it, so messages come
// through the relay of BridgeScripts.hpp, which adds the sending frame's
// address.
class WebKitEngine : public web::WebEngine {
public:
    struct Options {
        bool developerExtras = false;  // --inspect
        // The context views are made in (null: WebKit's default); views a
        // WebDriver session drives always use the default one.
        WebKitWebContext* context = nullptr;
    };
    static void setOptions(Options options);
    // Called after a model web view has been told a load finished (tests of
    // the host and its --exit-when-loaded / --screenshot use it).
    static void setFinishedObserver(std::function<void(web::WebView&)> observer);

    // `session` holds the storage and cache of the view (null: WebKit's default one).
    // `automationControlled`: a WebDriver session may drive this view (the
    // main web view under --automation); it must be said when the view is made,
    // and the view then loads through the session's own network session.
    WebKitEngine(web::WebView& view, WebKitNetworkSession* session, bool automationControlled = false);
    ~WebKitEngine() override;
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    void loadRequest(const web::URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) override;
    void evaluateJavaScript(const std::string& script, web::EvaluationCompletion completion) override;
    void stopLoading() override;
    void removeCachedResponses(std::function<void()> done) override;
    bool reload() override;
    void setFailsOnHttpErrors(bool fails) override { failsOnHttpErrors_ = fails; }
    void addUserScriptAtDocumentStart(const std::string& source) override;
    void addScriptMessageHandler(const std::string& name) override;
    void setScriptMessagePages(const std::vector<std::string>& urlPrefixes) override;
    void captureConsole() override;
    void sendToPage(web::PageCall call, const std::string& label, const std::string& arguments) override;
    const char* engineName() const override { return "webkitgtk"; }

    // Ends the content process of every web view still alive, at once and
    // without telling the models (the app is ending): a page spinning in a
    // script would otherwise keep its process busy for seconds after the
    // window has gone. WebKitEngineProcess.cpp.
    static void endWebProcesses();

    GtkWidget* widget() const { return GTK_WIDGET(webView_.get()); }
    // The widget of a model web view running on this engine, else null.
    static GtkWidget* widgetFor(web::WebView& view);

private:
    gboolean onDecidePolicy(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    void onLoadChanged(WebKitLoadEvent);
    gboolean onLoadFailed(const char* failingUri, GError*);
    void onRelayMessage(JSCValue*);
    static gboolean onTimeout(gpointer);
    gboolean onScriptDialog(WebKitScriptDialog*);
    void onWebProcessTerminated(WebKitWebProcessTerminationReason);
    static std::vector<WebKitEngine*>& liveEngines();
    // Whether the engine has gone by the time an answer it asked for comes.
    static bool gone(const glib::Ref<GCancellable>& ended) { return g_cancellable_is_cancelled(ended.get()); }
    gboolean decideResponse(WebKitResponsePolicyDecision* decision);
    // An allowed main-frame answer with an HTTP error status, when this view
    // fails on those: ignored, and its load's end reported as that error.
    bool refuseHttpErrorDocument(WebKitResponsePolicyDecision* decision);
    // The failure to report for a load that refuseHttpErrorDocument ended.
    std::optional<Error> takeHttpError(const GError* error);
    void registerRelay();
    void registerAnswers();
    void clearCaches(WebKitWebsiteDataTypes types, std::function<void()> done);
    void startTimeout(double seconds);
    void cancelTimeout();
    void installScripts();
    void receiveRelayed(bridge::RelayedMessage relayed);

    web::WebView& view_;
    // Declared before the view, so that it goes after it.
    glib::Ref<WebKitUserContentManager> content_;
    glib::Ref<WebKitWebView> webView_;
    std::unique_ptr<LoadWhenShown> loads_;
    std::vector<glib::Connection> handlers_;  // on the view and the content manager
    std::vector<std::string> userScripts_;
    std::vector<std::string> handlerNames_;
    std::vector<std::string> handlerPages_;
    bool relayRegistered_ = false;
    bool answersRegistered_ = false;
    ScriptAnswerChannel answers_;
    bool captureConsole_ = false;
    bool loadFailed_ = false;  // WebKit sends FINISHED after a failure too
    bool refusedMainResponse_ = false;  // its load ends with a policy error that is no failure
    bool mainFrameAsked_ = false;       // this main-frame load has been put to the main-frame rule
    bool failsOnHttpErrors_ = false;
    std::optional<Error> httpError_;    // this main-frame load's document was an HTTP error answer
    // Cancelled as the engine goes: the model's answers that come later
    // (decisions, the cache emptied) find it so and leave the engine alone.
    glib::Ref<GCancellable> ended_ = glib::adopt(g_cancellable_new());
    unsigned loadGeneration_ = 0;  // a load waiting for the cache to empty runs only if still the latest
    guint timeout_ = 0;        // the pending request's timeout
    bool timedOut_ = false;    // the stop came from it
};

} // namespace platform::gtk
