/*
 * Lets a test play the web engine behind a WebView: calls made on the engine are logged as lines
 * of text, and the test decides what the engine reports back. install() comes first, since it sets
 * the shared recorder, clears held cache removals and registers the factory that builds these
 * engines. A load asks the view for a decision and, once allowed, reports start and commit, but
 * finishing or failing is left to the test. Scripts wait in a list until the test completes them
 * by index, unless automatic completion is on.
 */
#include "support/ScriptableEngine.hpp"

#include "platform/web/WebView.hpp"

#include <algorithm>
#include <charconv>

namespace platform::web {
namespace {

std::function<void(const std::string&)>& recorder() {
    static std::function<void(const std::string&)> r;
    return r;
}

// to_chars gives the shortest text that reads back as the same value, so 60.0 is logged as "60"
// and 0.5 as "0.5".
std::string shortest(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

const char* kErrorDomain = "platform.web.scriptable";

} // namespace

ScriptableEngine::ScriptableEngine(WebView& view) : view_(view) {}

// Takes itself off the shared list, so created() keeps no pointer to a destroyed engine.
ScriptableEngine::~ScriptableEngine() {
    auto& list = created();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

namespace {
bool& cacheRemovalsHeld() {
    static bool held = false;
    return held;
}
} // namespace

// Letting go of the hold does not run the callbacks already queued. The test has to call those
// itself.
void ScriptableEngine::holdCacheRemovals(bool hold) { cacheRemovalsHeld() = hold; }

std::vector<std::function<void()>>& ScriptableEngine::pendingCacheRemovals() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

// Resets what an earlier test may have left behind. The engine list is not cleared, because
// engines leave it when they are destroyed.
void ScriptableEngine::install(std::function<void(const std::string&)> rec) {
    recorder() = std::move(rec);
    cacheRemovalsHeld() = false;
    pendingCacheRemovals().clear();
    // The list gets only a raw pointer, and ownership passes to the caller of the factory.
    WebEngine::setFactory([](WebView& view) -> std::unique_ptr<WebEngine> {
        auto engine = std::make_unique<ScriptableEngine>(view);
        created().push_back(engine.get());
        return engine;
    });
}

std::vector<ScriptableEngine*>& ScriptableEngine::created() {
    static std::vector<ScriptableEngine*> list;
    return list;
}

// Gives null when the view runs on another kind of engine.
ScriptableEngine* ScriptableEngine::of(WebView& view) { return dynamic_cast<ScriptableEngine*>(&view.engine()); }

void ScriptableEngine::record(std::string line) {
    calls_.push_back(line);
    // The recorder is checked first because calling an empty std::function throws.
    if (recorder()) recorder()(line);
}

void ScriptableEngine::loadRequest(const URLRequest& request) {
    // A request without a URL is logged as, for example, "loadRequest none cache=0 timeout=60".
    record("loadRequest " + (request.URL() ? request.URL()->absoluteString() : std::string("none")) +
           " cache=" + std::to_string(static_cast<int>(request.cachePolicy())) +
           " timeout=" + shortest(request.timeoutInterval()));
    if (!autoNavigate_) return;
    // The decision may arrive after this engine is gone. The callback therefore tests the weak
    // pointer before it touches any member.
    std::weak_ptr<int> alive = alive_;
    auto url = request.URL();
    view_.engineDecidePolicy(NavigationAction{request, true, NavigationType::Other},
                             [this, alive, url](NavigationActionPolicy policy) {
                                 if (alive.expired() || policy != NavigationActionPolicy::Allow) return;
                                 view_.engineDidStart();
                                 view_.engineDidCommit(url);
                             });
}

void ScriptableEngine::loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) {
    record("loadHTMLString " + html + " base=" + (baseURL ? baseURL->absoluteString() : std::string("none")));
    if (!autoNavigate_) return;
    std::weak_ptr<int> alive = alive_;
    // Without a base URL the page is committed as about:blank.
    auto url = baseURL ? baseURL : Url::urlWithString("about:blank");
    view_.engineDecidePolicy(NavigationAction{URLRequest(url), true, NavigationType::Other},
                             [this, alive, url](NavigationActionPolicy policy) {
                                 if (alive.expired() || policy != NavigationActionPolicy::Allow) return;
                                 view_.engineDidStart();
                                 view_.engineDidCommit(url);
                             });
}

void ScriptableEngine::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
    record("evaluateJavaScript " + script);
    if (!autoComplete_) {
        evaluations_.push_back(Evaluation{script, std::move(completion), false});
        return;
    }
    // Listed as done before the completion runs, so indexes follow the order of the calls even if
    // the completion evaluates another script, and a later completeEvaluation on this entry does
    // nothing.
    evaluations_.push_back(Evaluation{script, {}, true});
    if (!completion) return;
    // With an error text set, the script fails with code 4. Otherwise it succeeds with a JSON
    // null.
    if (autoError_) completion(std::nullopt, Error(kErrorDomain, 4, *autoError_));
    else completion(boost::json::value(), std::nullopt);
}

void ScriptableEngine::stopLoading() { record("stopLoading"); }

void ScriptableEngine::removeCachedResponses(std::function<void()> done) {
    record("removeCachedResponses");
    // While removals are held, the caller stays waiting until the test runs the stored callback.
    if (cacheRemovalsHeld()) pendingCacheRemovals().push_back(std::move(done));
    else done();
}

void ScriptableEngine::addUserScriptAtDocumentStart(const std::string& source) {
    record("addUserScript");
    userScripts_.push_back(source);
}

void ScriptableEngine::addScriptMessageHandler(const std::string& name) { record("addScriptMessageHandler " + name); }

// Returns the view's decision, or nothing if the view has not decided by the time this returns.
// Only an allowed main frame navigation goes on to start and commit.
std::optional<NavigationActionPolicy> ScriptableEngine::injectNavigation(std::optional<std::string> url,
                                                                         bool mainFrame) {
    std::optional<Url> parsed = url ? Url::urlWithString(*url) : std::nullopt;
    // Shared with the callback, so a late decision still has a valid place to be written after
    // this function has returned.
    auto decision = std::make_shared<std::optional<NavigationActionPolicy>>();
    std::weak_ptr<int> alive = alive_;
    view_.engineDecidePolicy(NavigationAction{URLRequest(parsed), mainFrame, NavigationType::LinkActivated},
                             [this, alive, decision, parsed, mainFrame](NavigationActionPolicy policy) {
                                 *decision = policy;
                                 if (alive.expired() || policy != NavigationActionPolicy::Allow || !mainFrame) return;
                                 view_.engineDidStart();
                                 view_.engineDidCommit(parsed);
                             });
    return *decision;
}

void ScriptableEngine::finishLoad() { view_.engineDidFinish(); }

void ScriptableEngine::failLoad(const std::string& description) {
    view_.engineDidFail(Error(kErrorDomain, 1, description));
}

void ScriptableEngine::completeEvaluation(std::size_t index, std::optional<boost::json::value> result) {
    // An unknown index or an evaluation already finished is ignored, so a completion runs at most
    // once.
    if (index >= evaluations_.size() || evaluations_[index].done) return;
    // Marked done and moved out before the call, because a completion that adds evaluations can
    // make the vector reallocate under it.
    evaluations_[index].done = true;
    auto completion = std::move(evaluations_[index].completion);  // it may queue more evaluations
    if (completion) completion(std::move(result), std::nullopt);
}

void ScriptableEngine::failEvaluation(std::size_t index, const std::string& description) {
    if (index >= evaluations_.size() || evaluations_[index].done) return;
    evaluations_[index].done = true;
    auto completion = std::move(evaluations_[index].completion);
    if (completion) completion(std::nullopt, Error(kErrorDomain, 4, description));
}

// Affects later evaluations only. Those already waiting still need completeEvaluation or
// failEvaluation, and the error text has no effect while automatic completion is off.
void ScriptableEngine::setAutoCompleteEvaluations(std::optional<std::string> errorDescription, bool on) {
    autoComplete_ = on;
    autoError_ = std::move(errorDescription);
}

// Without a frame URL the message reaches the view with none. The body is handed over as JSON
// text, not parsed here.
void ScriptableEngine::deliverScriptMessage(const std::string& name, const std::string& bodyJson,
                                            std::optional<std::string> frameURL, bool mainFrame,
                                            bool userActivation) {
    std::optional<Url> url = frameURL ? Url::urlWithString(*frameURL) : std::nullopt;
    view_.engineDidReceiveScriptMessage(ScriptMessage{name, bodyJson, url, mainFrame, userActivation});
}

void ScriptableEngine::deliverConsoleMessage(const ConsoleMessage& message) {
    view_.engineDidReceiveConsoleMessage(message);
}

} // namespace platform::web
