#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform::shell {

enum class CommandStatus {
    NoResult = 0,
    OK = 1,
    ClassNotFoundException = 2,
    IllegalAccessException = 3,
    InstantiationException = 4,
    MalformedUrlException = 5,
    IOException = 6,
    InvalidAction = 7,
    JSONException = 8,
    Error = 9,
};

class PluginResult {
public:
    static std::shared_ptr<PluginResult> resultWithStatus(CommandStatus status,
                                                          std::optional<std::string> message = std::nullopt) {
        return std::make_shared<PluginResult>(status, std::move(message));
    }
    PluginResult(CommandStatus status, std::optional<std::string> message)
        : status_(status), message_(std::move(message)) {}

    CommandStatus status() const { return status_; }
    const std::optional<std::string>& message() const { return message_; }
    // Nothing of ours keeps callbacks alive; the flag exists so the channel can refuse it.
    bool keepCallback() const { return keepCallback_; }
    void setKeepCallback(bool keep) { keepCallback_ = keep; }

private:
    CommandStatus status_;
    std::optional<std::string> message_;
    bool keepCallback_ = false;
};

// The result channel: delivers a result to the script callback with that id.
// Any thread may send; delivery happens on the main thread. A callback id
// gets at most one result; later ones for the same id are dropped.
class CommandDelegate {
public:
    virtual ~CommandDelegate() = default;
    virtual void sendPluginResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId) = 0;
};

} // namespace platform::shell
