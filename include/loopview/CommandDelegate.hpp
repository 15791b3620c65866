#pragma once

#include <boost/json/value.hpp>

#include <string>

namespace loopview {

// How a call is answered: settled with a value, settled with an error, or
// sent a progress value while it stays open.
enum class Answer { Resolve, Reject, Progress };

// Delivers a call's answers to the page's callback with that id. Any thread
// may send; delivery happens on the main thread, in the order sent from one
// thread. A call is settled by its first resolve or reject; later answers for
// it are dropped. Plug-ins answer through Call, which holds the
// CommandDelegate of the page that made the call.
class CommandDelegate {
public:
    virtual ~CommandDelegate() = default;
    // `value`: what the page's promise resolves with (null: undefined), the
    // progress value, or for Reject the error's message (text).
    virtual void send(const std::string& callbackId, Answer answer, boost::json::value value) = 0;
};

} // namespace loopview
