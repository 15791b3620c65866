#pragma once

#include "platform/shell/PluginResult.hpp"

#include <memory>
#include <set>
#include <string>

namespace platform::web {
class WebView;
}

namespace platform::shell {

// The result channel of the main web view: each result becomes a
// `shell.__result(...)` script evaluated there, on the main thread (results
// sent from other threads travel through the main queue). The first result
// for a callback id settles it; later ones are dropped. A NoResult result
// settles nothing and is not sent. The keep-callback flag is not honoured:
// every result is final.
class ShellCommandDelegate : public CommandDelegate, public std::enable_shared_from_this<ShellCommandDelegate> {
public:
    explicit ShellCommandDelegate(std::weak_ptr<web::WebView> webView) : webView_(std::move(webView)) {}

    void sendPluginResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId) override;

private:
    void deliver(CommandStatus status, const std::optional<std::string>& message, const std::string& callbackId);

    std::weak_ptr<web::WebView> webView_;
    std::set<std::string> settled_;  // main thread only
};

} // namespace platform::shell
