#pragma once

#include "platform/glib/Ownership.hpp"

#include <webkit/webkit.h>

#include <cstddef>
#include <deque>
#include <string>

namespace platform::glib {
template <>
struct RefTraits<WebKitScriptMessageReply> {
    static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) { return webkit_script_message_reply_ref(p); }
    static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};
} // namespace platform::glib

namespace platform::gtk {

// Answers to the page's script messages, carried back in replies of the
// engine's reply-capable handler instead of evaluated as scripts: an
// evaluation compiles a new script for every answer, and the engine counts
// each as a user gesture in the page.
//
// The top document of one of our pages keeps one message to kAnswerHandler
// waiting (the relay of BridgeScripts.hpp posts it, and again at once after
// each reply). An answer goes out in that message's reply, with every answer
// that came while none was waiting, as one batch: the text of a JSON array of
// argument lists (web::kScriptAnswerFunction). A newer waiting message (the
// view's next document, or this one shown again) takes over; the one before
// is answered null, which tells its relay to stop.
class ScriptAnswerChannel {
public:
    // Answers kept while no message waits, and their bytes: past either the
    // oldest go, with a line, so a page that stops asking cannot grow it.
    static constexpr std::size_t kMaxKept = 4096;
    static constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;

    ScriptAnswerChannel() = default;
    ScriptAnswerChannel(const ScriptAnswerChannel&) = delete;
    ScriptAnswerChannel& operator=(const ScriptAnswerChannel&) = delete;

    // A document's waiting message (its value gives the context replies are made in).
    void wait(JSCValue* message, WebKitScriptMessageReply* reply);
    // One answer's argument list.
    void send(std::string arguments);
    // The waiting message went with its content process: answers wait for the next one.
    void forgetWaiting();

    std::size_t keptCount() const { return kept_.size(); }

private:
    void flush();

    glib::Ref<WebKitScriptMessageReply> waiting_;
    glib::Ref<JSCContext> context_;
    std::deque<std::string> kept_;
    std::size_t keptBytes_ = 0;
};

} // namespace platform::gtk
