/*
 * Turns a service action's arguments into checked C++ values, and its outcome into a plugin result
 * sent under the call's callback id. A reader gives nullopt only after rejecting the call itself,
 * so an action that gets nullopt must return without answering again. Progress values may go out
 * before the closing resolve or reject. Nothing is kept between calls: the command carries both
 * the arguments and the callback id.
 */
#include "platform/services/ServicePlugin.hpp"

#include <cmath>

namespace platform::services {

using shell::CommandStatus;
using shell::PluginResult;

void ServicePlugin::resolve(const shell::InvokedUrlCommand& command, boost::json::value value) {
    sendResult(PluginResult::resultWithValue(CommandStatus::OK, std::move(value)), command.callbackId());
}

void ServicePlugin::reject(const shell::InvokedUrlCommand& command, const std::string& message) {
    sendResult(PluginResult::resultWithStatus(CommandStatus::Error, message), command.callbackId());
}

void ServicePlugin::progress(const shell::InvokedUrlCommand& command, boost::json::value value) {
    auto result = PluginResult::resultWithValue(CommandStatus::OK, std::move(value));
    // Without this flag the first progress value would end the call, and the final result would
    // find no open callback.
    result->setKeepCallback(true);
    sendResult(result, command.callbackId());
}

std::optional<std::string> ServicePlugin::text(const shell::InvokedUrlCommand& command, std::size_t index,
                                               const char* name, std::optional<std::string> fallback) {
    const auto* value = command.argumentAtIndex(index);
    // The fallback stands in for an absent argument only; one that is present but not a string is
    // still rejected below.
    if (!value && fallback) return fallback;
    if (!value || !value->is_string()) {
        reject(command, std::string(name) + (value ? " must be text." : " is missing."));
        return std::nullopt;
    }
    return std::string(value->get_string());
}

std::optional<std::int64_t> ServicePlugin::integer(const shell::InvokedUrlCommand& command, std::size_t index,
                                                   const char* name, std::int64_t min, std::int64_t max,
                                                   std::optional<std::int64_t> fallback) {
    const auto* value = command.argumentAtIndex(index);
    if (!value && fallback) return fallback;
    // JSON numbers arrive as one of three kinds. Bringing them all to double lets 3 and 3.0 read
    // as the same whole number.
    std::optional<double> number;
    if (value && value->is_int64()) number = static_cast<double>(value->get_int64());
    else if (value && value->is_uint64()) number = static_cast<double>(value->get_uint64());
    else if (value && value->is_double()) number = value->get_double();
    // With a range of 0 to 10, 2.5 fails because its floor is 2, 11 fails the upper bound, and 3.0
    // passes and is returned as 3.
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number || *number < static_cast<double>(min) ||
        *number > static_cast<double>(max)) {
        reject(command, std::string(name) + (value ? " must be a whole number from " : " is missing; it is a whole number from ") +
                            std::to_string(min) + " to " + std::to_string(max) + ".");
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

std::optional<std::string> ServicePlugin::choice(const shell::InvokedUrlCommand& command, std::size_t index,
                                                 const char* name, const std::vector<std::string>& choices) {
    const auto* value = command.argumentAtIndex(index);
    if (value && value->is_string())
        for (const auto& known : choices)
            if (value->get_string() == known) return known;
    // Absent, not text and not among the choices all end here with one message. Choices a and b
    // are listed as "a", "b", the comma going before each one but the first.
    std::string list;
    for (const auto& known : choices) list += (list.empty() ? "\"" : ", \"") + known + "\"";
    reject(command, std::string(name) + " must be one of " + list + ".");
    return std::nullopt;
}

std::optional<std::vector<std::string>> ServicePlugin::texts(const shell::InvokedUrlCommand& command, std::size_t index,
                                                             const char* name, std::vector<std::string> fallback) {
    const auto* value = command.argumentAtIndex(index);
    if (!value) return fallback;
    if (value->is_string()) return std::vector<std::string>{std::string(value->get_string())};
    if (value->is_array()) {
        std::vector<std::string> list;
        for (const auto& item : value->get_array()) {
            // Stopping at the first non-string leaves the list shorter than the array, which the
            // size check below turns into a rejection: ["a", 1, "b"] gives 1 against 3. An empty
            // array gives 0 against 0 and is accepted as an empty list, not replaced by the
            // fallback.
            if (!item.is_string()) break;
            list.emplace_back(item.get_string());
        }
        if (list.size() == value->get_array().size()) return list;
    }
    reject(command, std::string(name) + " must be text or a list of texts.");
    return std::nullopt;
}

} // namespace platform::services
