/*
 * Queues answers in kept_ and releases them through pump(), which runs after each event that can
 * unblock them: a new waiting message, a new answer, the end of an evaluation. pump() empties the
 * whole queue at once, as one reply when every answer is small, else as one evaluation per answer.
 * The byte and big-answer counters must change together with the queue, because pump() and the
 * trimming in send() decide from them.
 */
#include "platform/gtk/ScriptAnswerChannel.hpp"

#include "platform/foundation/Log.hpp"

#include <utility>

namespace platform::gtk {

void ScriptAnswerChannel::wait(JSCValue* message, WebKitScriptMessageReply* reply) {
    // The older message is answered with a null made in its own context, so this has to come
    // before both members are overwritten.
    if (waiting_ && context_) {
        const auto none = glib::adopt(jsc_value_new_null(context_.get()));
        webkit_script_message_reply_return_value(waiting_.get(), none.get());
    }
    waiting_ = glib::retain(reply);
    context_ = glib::retain(jsc_value_get_context(message));
    pump();
}

void ScriptAnswerChannel::send(web::PageCall call, std::string label, std::string arguments) {
    keptBytes_ += arguments.size();
    if (arguments.size() > kLargestCarried) ++bigKept_;
    kept_.push_back({call, std::move(label), std::move(arguments)});
    // The newest answer survives the byte limit even when it alone exceeds it: a 300 MiB answer
    // pushes out ten small ones and stays.
    while (kept_.size() > kMaxKept || (keptBytes_ > kMaxKeptBytes && kept_.size() > 1)) {
        const auto size = kept_.front().arguments.size();
        keptBytes_ -= size;
        if (size > kLargestCarried) --bigKept_;
        kept_.pop_front();
        log::systemRepeated("bridge: answers dropped",
                            "Dropped the oldest answer for the page: it has not asked for its answers.");
    }
    pump();
}

void ScriptAnswerChannel::forgetWaiting() {
    waiting_.reset();
    context_.reset();
}

void ScriptAnswerChannel::evaluated() {
    // The counter is unsigned: going below zero would wrap it and hold pump() back for good.
    if (evaluating_ > 0) --evaluating_;
    pump();
}

// Nothing goes while an evaluation runs or a reply is on its way (no
// message waits): whichever went first could be overtaken.
void ScriptAnswerChannel::pump() {
    if (kept_.empty() || evaluating_ > 0 || !waiting_) return;
    if (bigKept_ == 0) {
        reply();
        return;
    }
    // Evaluations keep their order among themselves.
    auto kept = std::exchange(kept_, {});
    keptBytes_ = 0;
    bigKept_ = 0;
    // The answers were moved out first, so one that evaluate_ causes to be sent lands in the fresh
    // queue, not in the range being walked. The message keeps waiting, as no reply was used up.
    for (auto& answer : kept) evaluate_(answer.call, answer.label, answer.arguments);
}

void ScriptAnswerChannel::reply() {
    // Two outer brackets, and per answer at most 8 more bytes: a comma, "[null," and the closing
    // bracket.
    std::size_t size = 2;
    for (const auto& answer : kept_) size += answer.arguments.size() + 8;
    std::string batch;
    batch.reserve(size);
    batch += '[';
    for (const auto& answer : kept_) {
        if (batch.size() > 1) batch += ',';
        batch += answer.call == web::PageCall::DocumentEvent ? "[null," : "[";
        batch += answer.arguments;
        batch += ']';
    }
    batch += ']';
    kept_.clear();
    keptBytes_ = 0;
    const auto value = glib::adopt(jsc_value_new_string(context_.get(), batch.c_str()));
    webkit_script_message_reply_return_value(waiting_.get(), value.get());
    waiting_.reset();
}

} // namespace platform::gtk
