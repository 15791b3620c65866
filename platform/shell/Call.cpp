/*
 * Carries one request from a page to a plug-in and its answers back. The request sits in an
 * immutable shared state, so copies of a call are cheap and can be handed to other threads.
 * Answers of the three kinds pass through one send, which hands them to the delegate under the
 * callback id. The typed argument readers either give a value or reject the call themselves and
 * give nullopt, after which the plug-in should just return.
 */
#include "loopview/Call.hpp"

#include "platform/shell/PluginAccess.hpp"

#include <cmath>

namespace loopview {

struct Call::State {
    std::string service;
    std::string action;
    boost::json::array arguments;
    std::string callbackId;
    std::shared_ptr<CommandDelegate> delegate;
    Caller caller;
};

Call::Call(std::string service, std::string action, boost::json::array arguments, std::string callbackId,
           std::shared_ptr<CommandDelegate> delegate, Caller caller)
    : state_(std::make_shared<const State>(State{std::move(service), std::move(action), std::move(arguments),
                                                 std::move(callbackId), std::move(delegate), std::move(caller)})) {}

const std::string& Call::service() const { return state_->service; }
const std::string& Call::action() const { return state_->action; }
const boost::json::array& Call::arguments() const { return state_->arguments; }
const std::string& Call::callbackId() const { return state_->callbackId; }
const Caller& Call::caller() const { return state_->caller; }

// A JSON null counts as absent, like an index past the end, so a page can skip an optional
// argument by passing null. The pointer leads into the shared state and holds only while some copy
// of the call lives.
const boost::json::value* Call::argument(std::size_t index) const {
    const auto& arguments = state_->arguments;
    if (index >= arguments.size() || arguments[index].is_null()) return nullptr;
    return &arguments[index];
}

void Call::send(Answer answer, boost::json::value value) const {
    // Work told to stop answers a page that is gone.
    if (!state_->delegate || platform::shell::onStoppedWork()) return;
    state_->delegate->send(state_->callbackId, answer, std::move(value));
}

void Call::resolve(boost::json::value value) const { send(Answer::Resolve, std::move(value)); }
void Call::reject(const std::string& message) const { send(Answer::Reject, boost::json::value(message)); }
void Call::progress(boost::json::value value) const { send(Answer::Progress, std::move(value)); }

// The fallback stands in for an absent argument only. A value of the wrong type, such as 5, is
// rejected even when there is a fallback.
std::optional<std::string> Call::text(std::size_t index, const char* name, std::optional<std::string> fallback) const {
    const auto* value = argument(index);
    if (!value && fallback) return fallback;
    if (!value || !value->is_string()) {
        reject(std::string(name) + (value ? " must be text." : " is missing."));
        return std::nullopt;
    }
    return std::string(value->get_string());
}

std::optional<std::int64_t> Call::integer(std::size_t index, const char* name, std::int64_t min, std::int64_t max,
                                          std::optional<std::int64_t> fallback) const {
    const auto* value = argument(index);
    if (!value && fallback) return fallback;
    // The three JSON number kinds meet in one double, so 3.0 is taken as 3 while 3.5 is rejected.
    // A double is exact for whole numbers up to 2^53.
    std::optional<double> number;
    if (value && value->is_int64()) number = static_cast<double>(value->get_int64());
    else if (value && value->is_uint64()) number = static_cast<double>(value->get_uint64());
    else if (value && value->is_double()) number = value->get_double();
    // The empty test must come first, since the later ones dereference the number. Infinity equals
    // its own floor, so isfinite is what keeps it out.
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || *number < static_cast<double>(min) ||
        *number > static_cast<double>(max)) {
        reject(std::string(name) + (value ? " must be a whole number from " : " is missing; it is a whole number from ") +
               std::to_string(min) + " to " + std::to_string(max) + ".");
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// There is no fallback here: an absent argument gets the same rejection as an unknown one, with
// the choices listed. The comparison is case-sensitive.
std::optional<std::string> Call::choice(std::size_t index, const char* name, const std::vector<std::string>& choices) const {
    const auto* value = argument(index);
    if (value && value->is_string())
        for (const auto& known : choices)
            if (value->get_string() == known) return known;
    std::string list;
    for (const auto& known : choices) list += (list.empty() ? "\"" : ", \"") + known + "\"";
    reject(std::string(name) + " must be one of " + list + ".");
    return std::nullopt;
}

std::optional<std::vector<std::string>> Call::texts(std::size_t index, const char* name,
                                                    std::vector<std::string> fallback) const {
    const auto* value = argument(index);
    if (!value) return fallback;
    if (value->is_string()) return std::vector<std::string>{std::string(value->get_string())};
    if (value->is_array()) {
        std::vector<std::string> list;
        for (const auto& item : value->get_array()) {
            // Stopping early leaves the list shorter than the array, which the size check below
            // detects: ["a", 1, "b"] gives one text of three and is rejected. An empty array
            // passes as an empty list.
            if (!item.is_string()) break;
            list.emplace_back(item.get_string());
        }
        if (list.size() == value->get_array().size()) return list;
    }
    reject(std::string(name) + " must be text or a list of texts.");
    return std::nullopt;
}

// Nothing is converted: 1 and "true" are rejected.
std::optional<bool> Call::boolean(std::size_t index, const char* name, std::optional<bool> fallback) const {
    const auto* value = argument(index);
    if (!value && fallback) return fallback;
    if (value && value->is_bool()) return value->get_bool();
    reject(std::string(name) + (value ? " must be true or false." : " is missing."));
    return std::nullopt;
}

} // namespace loopview
