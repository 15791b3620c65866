// The bridge bench's plug-in. Every action answers at once on the main
// thread, so what the bench times is the bridge, not the work.
//   echo(value)   resolves with the value
//   size(text)    resolves with the text's length in bytes
//   text(bytes)   resolves with a text of that many bytes (at most 64 MiB)

#include "platform/shell/Plugin.hpp"

#include <boost/json.hpp>

#include <string>

using platform::shell::CommandStatus;
using platform::shell::InvokedUrlCommand;
using platform::shell::PluginResult;

class EchoPlugin : public platform::shell::Plugin {
public:
    static constexpr const char* className = "EchoPlugin";

    const ActionTable& actions() const override {
        static const ActionTable table{
            action("echo", &EchoPlugin::echo),
            action("size", &EchoPlugin::size),
            action("text", &EchoPlugin::text),
        };
        return table;
    }

private:
    void answer(const InvokedUrlCommand& command, boost::json::value value) {
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, std::move(value)), command.callbackId());
    }
    void fail(const InvokedUrlCommand& command, const char* message) {
        sendResult(PluginResult::resultWithStatus(CommandStatus::Error, message), command.callbackId());
    }

    void echo(const InvokedUrlCommand& command) {
        const auto* value = command.argumentAtIndex(0);
        answer(command, value ? *value : boost::json::value(nullptr));
    }

    void size(const InvokedUrlCommand& command) {
        const auto* value = command.argumentAtIndex(0);
        if (!value || !value->is_string()) return fail(command, "size takes a text");
        answer(command, value->get_string().size());
    }

    void text(const InvokedUrlCommand& command) {
        const auto* value = command.argumentAtIndex(0);
        if (!value || !value->is_int64() || value->get_int64() < 0 || value->get_int64() > (64 << 20))
            return fail(command, "text takes a byte count up to 64 MiB");
        answer(command, boost::json::string(static_cast<std::size_t>(value->get_int64()), 'x'));
    }
};

LOOPVIEW_PLUGIN(EchoPlugin);
