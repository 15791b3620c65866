/*
 * Carries plug-in answers from whatever thread they arrive on to the page. send() maps the answer
 * kind and moves to the main thread, deliver() checks the id against the waiting calls, and
 * evaluate() hands the result to the view. reject() goes straight to evaluate(), so it leaves the
 * waiting calls untouched.
 */
#include "platform/shell/ShellCommandDelegate.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/web/WebView.hpp"

namespace platform::shell {

void ShellCommandDelegate::send(const std::string& callbackId, loopview::Answer answer, boost::json::value value) {
    auto& queue = dispatch::MainQueue::shared();
    const auto status = answer == loopview::Answer::Reject ? CommandStatus::Error : CommandStatus::OK;
    const bool keep = answer == loopview::Answer::Progress;
    if (queue.isMainThread()) {
        deliver(status, value, keep, callbackId);
        return;
    }
    // Held weakly, so a queued answer does not keep the delegate alive; if it is gone by then, the
    // answer is dropped.
    std::weak_ptr<ShellCommandDelegate> weak = weak_from_this();
    queue.async([weak, status, value = std::move(value), keep, callbackId] {
        if (auto self = weak.lock()) self->deliver(status, value, keep, callbackId);
    });
}

bool ShellCommandDelegate::expectResult(const std::string& callbackId) {
    if (awaiting_.count(callbackId)) return false;
    // With 1024 ids waiting, the next one pushes out the oldest, and deliver() drops any later
    // answer to that.
    if (awaiting_.size() >= kMaxAwaiting) {
        awaiting_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(callbackId);
    // List iterators stay valid while other ids come and go, so deliver() can erase from the
    // middle without a search.
    awaiting_.emplace(callbackId, std::prev(order_.end()));
    return true;
}

void ShellCommandDelegate::reject(const std::string& callbackId, const std::string& message) {
    evaluate(CommandStatus::Error, boost::json::value(message), false, callbackId);
}

void ShellCommandDelegate::deliver(CommandStatus status, const std::optional<boost::json::value>& value, bool keep,
                                   const std::string& callbackId) {
    auto waiting = awaiting_.find(callbackId);
    if (waiting == awaiting_.end()) {
        log::system(log::format("Dropped a result for the script callback %@: no call is waiting for it.", {callbackId}));
        return;
    }
    if (!keep) {
        order_.erase(waiting->second);
        awaiting_.erase(waiting);
    }
    evaluate(status, value, keep, callbackId);
}

void ShellCommandDelegate::evaluate(CommandStatus status, const std::optional<boost::json::value>& value, bool keep,
                                    const std::string& callbackId) {
    if (auto webView = webView_.lock())
        webView->sendToPage(web::PageCall::Answer, callbackId,
                            ScriptBridge::resultArguments(callbackId, status, value, keep));
}

} // namespace platform::shell
