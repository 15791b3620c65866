#pragma once

#include "platform/web/ConsoleMessage.hpp"
#include "platform/web/WebEngine.hpp"
#include "platform/web/NavigationDelegate.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::web {

// An engine that tests script: it records every call in order, lets the test
// inject navigations and decide how each script evaluation completes.
//
// Recorded lines: "loadRequest <url> cache=<n> timeout=<s>", "loadHTMLString <html>
// base=<url|none>", "evaluateJavaScript <script>", "stopLoading", "removeCachedResponses",
// "addUserScript", "addScriptMessageHandler <name>". An absent URL reads
// "none"; the timeout is written in shortest form ("60", "0.5").
class ScriptableEngine : public WebEngine {
public:
    explicit ScriptableEngine(WebView& view);
    ~ScriptableEngine() override;  // leaves created()

    // Makes every new web view use a ScriptableEngine; each one created is
    // reachable through created(). Recorder, when set, also receives each line
    // (so a test can interleave engine calls with its own events).
    static void install(std::function<void(const std::string&)> recorder = {});
    static std::vector<ScriptableEngine*>& created();
    static ScriptableEngine* of(WebView& view);  // the engine of a view, if scriptable

    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) override;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;
    void stopLoading() override;
    // Done at once, unless removals are held: then each waits in
    // pendingCacheRemovals() until the test calls it (install() lets go).
    void removeCachedResponses(std::function<void()> done) override;
    static void holdCacheRemovals(bool hold);
    static std::vector<std::function<void()>>& pendingCacheRemovals();
    void addUserScriptAtDocumentStart(const std::string& source) override;
    void addScriptMessageHandler(const std::string& name) override;
    const char* engineName() const override { return "scriptable"; }

    const std::vector<std::string>& calls() const { return calls_; }
    const std::vector<std::string>& userScripts() const { return userScripts_; }

    // A navigation as the page or a frame would start it; url absent models a
    // request without an address. Returns the decision (absent if the
    // delegate has not decided yet). Allowed main-frame navigations commit.
    std::optional<NavigationActionPolicy> injectNavigation(std::optional<std::string> url, bool mainFrame = true);

    // loadRequest / loadHTMLString do not ask for a decision by themselves
    // unless autoNavigate is on (the default): then each asks the delegate at
    // once and, when allowed, commits the URL (finishing only on finishLoad()).
    void setAutoNavigate(bool on) { autoNavigate_ = on; }
    void finishLoad();
    void failLoad(const std::string& description);

    struct Evaluation {
        std::string script;
        EvaluationCompletion completion;
        bool done = false;
    };
    std::vector<Evaluation>& evaluations() { return evaluations_; }
    // Completes evaluation i (with a result, or with an error description).
    void completeEvaluation(std::size_t index, std::optional<boost::json::value> result = boost::json::value());
    void failEvaluation(std::size_t index, const std::string& description);
    // When set, each evaluation completes at once with this outcome.
    void setAutoCompleteEvaluations(std::optional<std::string> errorDescription, bool on = true);

    // userActivation: the sending document had a user gesture's activation.
    void deliverScriptMessage(const std::string& name, const std::string& bodyJson,
                              std::optional<std::string> frameURL, bool mainFrame = true,
                              bool userActivation = false);
    // Console capture is not recorded as a call; capturesConsole() tells.
    void captureConsole() override { capturesConsole_ = true; }
    bool capturesConsole() const { return capturesConsole_; }
    void deliverConsoleMessage(const ConsoleMessage& message);

private:
    void record(std::string line);
    WebView& view_;
    std::vector<std::string> calls_;
    std::vector<std::string> userScripts_;
    std::vector<Evaluation> evaluations_;
    bool autoNavigate_ = true;
    bool capturesConsole_ = false;
    bool autoComplete_ = false;
    std::optional<std::string> autoError_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // decisions arriving after the engine has gone are dropped
};

} // namespace platform::web
