#pragma once

#include <boost/json/value.hpp>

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

// One answer to a script call: a status and an optional JSON value. An OK
// result resolves the page's promise with the value (undefined without one);
// any other status rejects it with an Error whose message is the value's text.
// A text message is the JSON string of that text, so string results reach the
// page unchanged.
class PluginResult {
public:
    static std::shared_ptr<PluginResult> resultWithStatus(CommandStatus status,
                                                          std::optional<std::string> message = std::nullopt) {
        return std::make_shared<PluginResult>(status, message ? std::optional<boost::json::value>(boost::json::value(*message))
                                                              : std::nullopt);
    }
    // Objects, arrays, numbers, booleans, null or text.
    static std::shared_ptr<PluginResult> resultWithValue(CommandStatus status, boost::json::value value) {
        return std::make_shared<PluginResult>(status, std::optional<boost::json::value>(std::move(value)));
    }

    PluginResult(CommandStatus status, std::optional<boost::json::value> value)
        : status_(status), value_(std::move(value)) {}

    CommandStatus status() const { return status_; }
    const std::optional<boost::json::value>& value() const { return value_; }
    // The value when it is text.
    std::optional<std::string> message() const {
        if (value_ && value_->is_string()) return std::string(value_->get_string());
        return std::nullopt;
    }

    // An OK result with keepCallback set leaves the call open: the page's
    // progress callback receives its value, and more results may follow. The
    // first result without it (or any non-OK result) settles the call.
    bool keepCallback() const { return keepCallback_; }
    void setKeepCallback(bool keep) { keepCallback_ = keep; }

private:
    CommandStatus status_;
    std::optional<boost::json::value> value_;
    bool keepCallback_ = false;
};

// The result channel: delivers a result to the script callback with that id.
// Any thread may send; delivery happens on the main thread, in the order sent
// from one thread. A call is settled by its first final result (see
// keepCallback); later results for the same id are dropped.
class CommandDelegate {
public:
    virtual ~CommandDelegate() = default;
    virtual void sendPluginResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId) = 0;
};

} // namespace platform::shell
