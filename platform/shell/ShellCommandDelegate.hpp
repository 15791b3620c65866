#pragma once

#include "loopview/CommandDelegate.hpp"
#include "platform/shell/CommandStatus.hpp"

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::web {
class WebView;
}

namespace platform::shell {

// The CommandDelegate of the main web view: each answer is handed to the
// view's engine as the arguments of `shell.__result(...)`, on the main thread
// (answers sent from other threads travel through the main queue).
//
// An answer reaches the page only for a call the bridge handed to a plug-in
// and that has not been settled yet: the first resolve or reject settles it
// and the delegate forgets the id; later answers, and answers for ids it
// never handed out, are dropped with a line. Progress goes to the page but
// leaves the call waiting.
// Calls that never get an answer (some actions answer nothing) are
// remembered up to kMaxAwaiting at a time; past that the oldest is
// forgotten, so what the delegate keeps stays bounded whatever a page does.
class ShellCommandDelegate : public loopview::CommandDelegate,
                             public std::enable_shared_from_this<ShellCommandDelegate> {
public:
    static constexpr std::size_t kMaxAwaiting = 1024;

    explicit ShellCommandDelegate(std::weak_ptr<web::WebView> webView) : webView_(std::move(webView)) {}

    void send(const std::string& callbackId, loopview::Answer answer, boost::json::value value) override;

    // Main thread. The bridge is about to hand call `callbackId` to a
    // plug-in; false when a call with that id is still waiting for its result.
    bool expectResult(const std::string& callbackId);
    bool isAwaiting(const std::string& callbackId) const { return awaiting_.count(callbackId) != 0; }
    std::size_t awaitingCount() const { return awaiting_.size(); }

    // Main thread. The bridge's own answer to a call it did not hand to a
    // plug-in: an Error with `message`, sent at once.
    void reject(const std::string& callbackId, const std::string& message);

private:
    void deliver(CommandStatus status, const std::optional<boost::json::value>& value, bool keep,
                 const std::string& callbackId);
    void evaluate(CommandStatus status, const std::optional<boost::json::value>& value, bool keep,
                  const std::string& callbackId);

    std::weak_ptr<web::WebView> webView_;
    // main thread only: ids in the order handed out, and where each sits
    std::list<std::string> order_;
    std::unordered_map<std::string, std::list<std::string>::iterator> awaiting_;
};

} // namespace platform::shell
