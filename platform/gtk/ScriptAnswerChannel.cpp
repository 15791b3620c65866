#include "platform/gtk/ScriptAnswerChannel.hpp"

#include "platform/foundation/Log.hpp"

#include <utility>

namespace platform::gtk {

void ScriptAnswerChannel::wait(JSCValue* message, WebKitScriptMessageReply* reply) {
    if (waiting_ && context_) {
        const auto none = glib::adopt(jsc_value_new_null(context_.get()));
        webkit_script_message_reply_return_value(waiting_.get(), none.get());
    }
    waiting_ = glib::retain(reply);
    context_ = glib::retain(jsc_value_get_context(message));
    if (!kept_.empty()) flush();
}

void ScriptAnswerChannel::send(std::string arguments) {
    keptBytes_ += arguments.size();
    kept_.push_back(std::move(arguments));
    while (kept_.size() > kMaxKept || (keptBytes_ > kMaxKeptBytes && kept_.size() > 1)) {
        keptBytes_ -= kept_.front().size();
        kept_.pop_front();
        log::systemRepeated("bridge: answers dropped",
                            "Dropped the oldest answer for the page: it has not asked for its answers.");
    }
    if (waiting_) flush();
}

void ScriptAnswerChannel::forgetWaiting() {
    waiting_.reset();
    context_.reset();
}

void ScriptAnswerChannel::flush() {
    std::size_t size = 2;
    for (const auto& arguments : kept_) size += arguments.size() + 3;
    std::string batch;
    batch.reserve(size);
    batch += '[';
    for (auto& arguments : kept_) {
        if (batch.size() > 1) batch += ',';
        batch += '[';
        batch += arguments;
        batch += ']';
        std::string().swap(arguments);  // a big answer is not held twice over
    }
    batch += ']';
    kept_.clear();
    keptBytes_ = 0;
    const auto value = glib::adopt(jsc_value_new_string(context_.get(), batch.c_str()));
    webkit_script_message_reply_return_value(waiting_.get(), value.get());
    waiting_.reset();
}

} // namespace platform::gtk
