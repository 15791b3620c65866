#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/web/URLRequest.hpp"

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

class WebView;

using EvaluationCompletion = std::function<void(std::optional<boost::json::value> result, std::optional<Error> error)>;

// What the native side hands the page's script layer: answers to its script
// messages (the argument list of kScriptAnswerFunction, `"id", 1, value`)
// and document events (that of kDocumentEventFunction, `"name", detail`),
// as JSON texts. Engines with a channel of their own hand the page a batch
// of them, in order, as the text of a JSON array of argument arrays (an
// event's led by null), in a DOM event named kScriptAnswerEvent dispatched
// on the document (its detail is the text); others evaluate
// `function(arguments);` for each.
enum class PageCall { Answer, DocumentEvent };
inline constexpr const char* kScriptAnswerFunction = "shell.__result";
inline constexpr const char* kDocumentEventFunction = "shell.emitDocumentEvent";
inline constexpr const char* kScriptAnswerEvent = "loopview:answers";

// What renders a web view. The web view does the bookkeeping (delegates,
// decision handlers, current URL) and hands the engine plain requests; the
// engine reports back through the WebView::engine* calls, on the main thread.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    // Each starts a navigation the engine must put to WebView::engineDecidePolicy
    // before loading anything.
    virtual void loadRequest(const URLRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) = 0;
    virtual void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) = 0;
    virtual void stopLoading() = 0;
    // Drops the HTTP cache (memory and disk) of the engine's storage, then
    // calls `done` on the main thread. Engines without a cache call it at once.
    virtual void removeCachedResponses(std::function<void()> done) { done(); }
    // Reloads the current page as the engine's own reload does (revalidating
    // what it has cached). False when the engine has no reload of its own; the
    // web view then loads the current address again.
    virtual bool reload() { return false; }
    // When on, a main-frame document answered with an HTTP error status (4xx,
    // 5xx) is not shown: its load fails with an error of
    // kHttpStatusErrorDomain (HttpStatusError.hpp). Off: shown as any page.
    virtual void setFailsOnHttpErrors(bool fails) { (void)fails; }

    // Script bridge plumbing, used on the main web view only.
    virtual void addUserScriptAtDocumentStart(const std::string& source) = 0;
    virtual void addScriptMessageHandler(const std::string& name) = 0;
    // Documents whose address starts with one of `urlPrefixes` get the
    // message handlers; others (all, until it is called) none.
    virtual void setScriptMessagePages(const std::vector<std::string>& urlPrefixes) { (void)urlPrefixes; }
    // One answer or event for the page the view shows now, in the order
    // sent (see PageCall). By default it is evaluated; `label` (the callback
    // id, the event's name) names it in the line said when that fails.
    virtual void sendToPage(PageCall call, const std::string& label, const std::string& arguments);
    // From now on, report the console messages of documents loaded later
    // through WebView::engineDidReceiveConsoleMessage. Engines without
    // scripts have none to report.
    virtual void captureConsole() {}

    virtual const char* engineName() const = 0;

    using Factory = std::function<std::unique_ptr<WebEngine>(WebView& view)>;
    // The factory new web views use (default: the headless engine).
    static void setFactory(Factory factory);
    static std::unique_ptr<WebEngine> make(WebView& view);
};

} // namespace platform::web
