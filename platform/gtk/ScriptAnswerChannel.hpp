#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/web/WebEngine.hpp"

#include <webkit/webkit.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace platform::glib {
template <>
struct RefTraits<WebKitScriptMessageReply> {
    static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) { return webkit_script_message_reply_ref(p); }
    static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};
} // namespace platform::glib

namespace platform::gtk {

// Answers to the page's script messages and document events (web::PageCall),
// carried to the page in replies of the engine's reply-capable handler
// instead of evaluated as scripts: an evaluation compiles a new script for
// every one, and the engine counts each as a user gesture in the page.
//
// The top document of one of our pages keeps one message to kAnswerHandler
// waiting (the relay of BridgeScripts.hpp posts it, and again at once after
// each reply). An answer goes out in that message's reply, with every answer
// that came while none was waiting, as one batch: the text of a JSON array of
// argument lists (web::kScriptAnswerFunction). A newer waiting message (the
// view's next document, or this one shown again) takes over; the one before
// is answered null, which tells its relay to stop.
//
// A big answer is evaluated instead: the engine copies a reply's value into
// its message and out again at twice the cost of a script. The engine does
// not keep replies and evaluations in one order, so the two never overlap:
// answers are evaluated only while a message waits (no reply is on its way),
// and no answer goes into a reply while any evaluation in the view (an
// answer's, a document event's) is still running.
class ScriptAnswerChannel {
public:
    // Answers kept while none can go, and their bytes: past either the
    // oldest go, with a line, so a page that stops asking cannot grow it.
    static constexpr std::size_t kMaxKept = 4096;
    static constexpr std::size_t kMaxKeptBytes = std::size_t(256) << 20;
    // Answers longer than this are evaluated.
    static constexpr std::size_t kLargestCarried = std::size_t(64) << 10;

    // Runs `kScriptAnswerFunction(arguments);` in the page (an evaluation
    // the engine reports to evaluationStarted and evaluated).
    using Evaluator = std::function<void(web::PageCall call, const std::string& label, const std::string& arguments)>;
    explicit ScriptAnswerChannel(Evaluator evaluate) : evaluate_(std::move(evaluate)) {}
    ScriptAnswerChannel(const ScriptAnswerChannel&) = delete;
    ScriptAnswerChannel& operator=(const ScriptAnswerChannel&) = delete;

    // A document's waiting message (its value gives the context replies are made in).
    void wait(JSCValue* message, WebKitScriptMessageReply* reply);
    // One answer's or event's argument list; `label` names it in lines.
    void send(web::PageCall call, std::string label, std::string arguments);
    // The waiting message went with its content process: answers wait for the next one.
    void forgetWaiting();
    // An evaluation in the view has started / has run (or failed).
    void evaluationStarted() { ++evaluating_; }
    void evaluated();

private:
    struct Kept {
        web::PageCall call;
        std::string label, arguments;
    };
    void pump();
    void reply();

    Evaluator evaluate_;
    glib::Ref<WebKitScriptMessageReply> waiting_;
    glib::Ref<JSCContext> context_;
    std::deque<Kept> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t bigKept_ = 0;      // kept answers longer than kLargestCarried
    std::size_t evaluating_ = 0;   // evaluations started that have not run yet
};

} // namespace platform::gtk
