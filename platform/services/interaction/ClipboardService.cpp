#include "platform/services/interaction/ClipboardService.hpp"

#include "platform/services/Desktop.hpp"

namespace platform::services {

const shell::Plugin::ActionTable& ClipboardService::actions() const {
    static const ActionTable table = {
        action<ClipboardService>("copy", &ClipboardService::copy),
        action<ClipboardService>("paste", &ClipboardService::paste),
    };
    return table;
}

void ClipboardService::copy(const shell::InvokedUrlCommand& command) {
    auto value = text(command, 0, "The text");
    if (!value) return;
    if (value->size() > kMaxText) return reject(command, "The text is longer than 16 MiB.");
    Desktop::current().copyText(*value);
    resolve(command);
}

void ClipboardService::paste(const shell::InvokedUrlCommand& command) {
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    const auto callbackId = command.callbackId();
    Desktop::current().pasteText([weak, callbackId](std::optional<std::string> value) {
        if (auto self = weak.lock())
            self->sendResult(shell::PluginResult::resultWithValue(shell::CommandStatus::OK, boost::json::value(value.value_or(""))), callbackId);
    });
}

} // namespace platform::services
