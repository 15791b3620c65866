/*
 * Runs page loads without rendering or scripts, reporting policy, start, commit, finish and
 * failure to the WebView. Each load or stop raises a generation number, and queued steps carry the
 * number they began with. A step goes on only if the state, the view and that number still stand,
 * so a superseded load falls silent. Network results come from a worker and are posted to the main
 * queue before they touch the state.
 */
#include "platform/web/HeadlessEngine.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/web/HttpFetch.hpp"
#include "platform/web/HttpStatusError.hpp"
#include "platform/web/WebView.hpp"

#include <chrono>
#include <cmath>
#include <map>

namespace platform::web {
namespace {

const char* kErrorDomain = "platform.web.headless";

enum ErrorCode { kUnsupportedURL = 1, kNetwork = 2, kNoScriptEngine = 3 };

// Zero, negative, NaN, infinite and over-a-day timeouts become 60 seconds; 2.5 gives 2500 ms. The
// upper bound also keeps the conversion to an integer in range.
std::chrono::milliseconds timeoutOf(const URLRequest& request) {
    double seconds = request.timeoutInterval();
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 86400) seconds = 60;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

} // namespace

// Main-thread state. Worker threads never touch it: they post their result
// to the main queue, and a result for a load that has been superseded,
// stopped or whose engine has gone is dropped there.
struct HeadlessEngine::State {
    // Not owned; null once the engine is being destroyed, so tasks test it before use.
    WebView* view = nullptr;
    std::uint64_t generation = 0;
    // Keyed by generation, so a posted result finds its own fetch even after a newer load has
    // begun.
    std::map<std::uint64_t, std::unique_ptr<HttpFetch>> fetches;
    int lastStatus = 0;
    std::string lastBody;
    bool failsOnHttpErrors = false;

    void cancelFetches() {
        // Moved out first, so the member is already empty while the old fetches are being joined.
        auto old = std::move(fetches);
        fetches.clear();
        old.clear();  // each cancels and joins
    }
};

HeadlessEngine::HeadlessEngine(WebView& view) : state_(std::make_shared<State>()) { state_->view = &view; }

HeadlessEngine::~HeadlessEngine() {
    // Cleared before the joins: a task that still manages to lock the state then finds no view to
    // call.
    state_->view = nullptr;
    state_->cancelFetches();
}

void HeadlessEngine::loadRequest(const URLRequest& request) {
    std::weak_ptr<State> weak = state_;
    // Raised before the cancel, so whatever the old fetches still post is already stale.
    std::uint64_t generation = ++state_->generation;
    state_->cancelFetches();  // a new load supersedes the one under way
    dispatch::MainQueue::shared().async([weak, generation, request] {
        auto state = weak.lock();
        if (!state || !state->view || state->generation != generation) return;
        state->view->engineDecidePolicy(
            NavigationAction{request, true, NavigationType::Other},
            [weak, generation, request](NavigationActionPolicy policy) {
                auto s = weak.lock();
                // The answer may come long after the question, so everything is checked again. A
                // refused load ends here with neither a start nor a failure reported.
                if (!s || !s->view || s->generation != generation || policy != NavigationActionPolicy::Allow) return;
                WebView& view = *s->view;
                const auto& url = request.URL();
                auto scheme = url ? url->scheme() : std::nullopt;
                if (url && scheme == "about" && url->path() == "blank") {
                    view.engineDidStart();
                    view.engineDidCommit(url);
                    // Finish comes in a task of its own; a stop or a new load made before it runs
                    // suppresses it.
                    dispatch::MainQueue::shared().async([weak, generation] {
                        auto st = weak.lock();
                        if (st && st->view && st->generation == generation) st->view->engineDidFinish();
                    });
                    return;
                }
                // This failure and the port one below are reported without a start. Together the
                // checks make the later dereferences of host and port valid.
                if (!url || !url->isHttp() || !url->host()) {
                    std::string text = url ? url->absoluteString() : std::string("(no URL)");
                    view.engineDidFail(Error(kErrorDomain, kUnsupportedURL,
                                             "the headless web view loads only http: addresses and about:blank, not " +
                                                 text));
                    return;
                }
                if (!url->effectivePort()) {
                    view.engineDidFail(Error(kErrorDomain, kUnsupportedURL,
                                             "the address has no valid port: " + url->absoluteString()));
                    return;
                }
                view.engineDidStart();
                std::string port = std::to_string(*url->effectivePort());
                // The target is the percent-encoded path and query; a fragment is not part of it.
                std::string target(url->underlying().encoded_target());
                auto committed = url;
                s->fetches[generation] = std::make_unique<HttpFetch>(
                    *url->host(), port, target, timeoutOf(request),
                    [weak, generation, committed](Result<HttpFetch::Response> result) {
                        // The worker only posts. Destroying its HttpFetch joins the worker, which
                        // a thread cannot do to itself, so that is left to the main queue.
                        dispatch::MainQueue::shared().async([weak, generation, committed, result = std::move(result)] {
                            auto st = weak.lock();
                            if (!st) return;
                            auto it = st->fetches.find(generation);
                            if (it != st->fetches.end()) {
                                // Taken out of the map before the join, and ahead of the staleness
                                // check, so a finished fetch is released even when its result is
                                // dropped.
                                auto done = std::move(it->second);
                                st->fetches.erase(it);
                                done.reset();  // joins the finished worker
                            }
                            if (!st->view || st->generation != generation) return;
                            if (!result) {
                                st->view->engineDidFail(
                                    Error(kErrorDomain, kNetwork, result.error().localizedDescription()));
                                return;
                            }
                            // Stored before the status is judged, so a response reported as a
                            // failure can still be read through lastStatus() and lastBody().
                            st->lastStatus = result->status;
                            st->lastBody = result->body;
                            // With the flag off, an error status commits and finishes like any
                            // other page.
                            if (st->failsOnHttpErrors && isHttpErrorStatus(result->status)) {
                                st->view->engineDidFail(httpStatusError(result->status, committed->absoluteString()));
                                return;
                            }
                            st->view->engineDidCommit(committed);
                            // The commit call may itself start or stop a load or destroy the
                            // engine; without this second check a finish would be reported for the
                            // wrong load.
                            if (st->view && st->generation == generation) st->view->engineDidFinish();
                        });
                    });
            });
    });
}

// The HTML is ignored: only the navigation steps are played, under the base address or
// about:blank. lastStatus() and lastBody() keep the values of the last HTTP response.
void HeadlessEngine::loadHTMLString(const std::string&, const std::optional<Url>& baseURL) {
    std::weak_ptr<State> weak = state_;
    std::uint64_t generation = ++state_->generation;
    state_->cancelFetches();
    auto url = baseURL ? baseURL : Url::urlWithString("about:blank");
    dispatch::MainQueue::shared().async([weak, generation, url] {
        auto state = weak.lock();
        if (!state || !state->view || state->generation != generation) return;
        state->view->engineDecidePolicy(
            NavigationAction{URLRequest(url), true, NavigationType::Other},
            [weak, generation, url](NavigationActionPolicy policy) {
                auto s = weak.lock();
                // The same checks as in loadRequest, but no scheme or port test, as nothing is
                // fetched.
                if (!s || !s->view || s->generation != generation || policy != NavigationActionPolicy::Allow) return;
                s->view->engineDidStart();
                s->view->engineDidCommit(url);
                dispatch::MainQueue::shared().async([weak, generation] {
                    auto st = weak.lock();
                    if (st && st->view && st->generation == generation) st->view->engineDidFinish();
                });
            });
    });
}

void HeadlessEngine::evaluateJavaScript(const std::string&, EvaluationCompletion completion) {
    if (!completion) return;
    // Always answers with an error, from a queued task. It captures no engine state, so
    // stopLoading() or the engine's end does not cancel it.
    dispatch::MainQueue::shared().async([completion = std::move(completion)] {
        completion(std::nullopt, Error(kErrorDomain, kNoScriptEngine, "no script engine"));
    });
}

void HeadlessEngine::stopLoading() {
    // Cancelling alone would not silence a waiting policy answer or a queued finish; the new
    // number does. Nothing is reported to the view.
    ++state_->generation;
    state_->cancelFetches();
}

// Read when a response arrives, so a change made during a load applies to that load.
void HeadlessEngine::setFailsOnHttpErrors(bool fails) { state_->failsOnHttpErrors = fails; }

// 0 until the first response; a network failure leaves the earlier value in place.
int HeadlessEngine::lastStatus() const { return state_->lastStatus; }

std::string HeadlessEngine::lastBody() const { return state_->lastBody; }

} // namespace platform::web
