// @NAME@'s native side: one plug-in, reached from the page as the service
// "@SERVICE@" (bundle/config.json maps it to the class "@CLASS@").
//   greet(name)   resolves with {message}: a JSON answer
//   count(steps)  sends {done, total} as progress from a worker thread, then
//                 resolves with {counted}
//   ring()        resolves with {rings}; fires the document event "app:rang"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/shell/Plugin.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

using platform::shell::CommandStatus;
using platform::shell::InvokedUrlCommand;
using platform::shell::PluginResult;

class @CLASS@ : public platform::shell::Plugin {
public:
    // The class name config.json maps the service to.
    static constexpr const char* className = "@CLASS@";

    const ActionTable& actions() const override {
        static const ActionTable table{
            action("greet", &@CLASS@::greet),
            action("count", &@CLASS@::count),
            action("ring", &@CLASS@::ring),
        };
        return table;
    }

private:
    void greet(const InvokedUrlCommand& command) {
        const auto* name = command.argumentAtIndex(0);
        if (!name || !name->is_string() || name->get_string().empty()) {
            sendResult(PluginResult::resultWithStatus(CommandStatus::Error, "Greet whom? Pass a name"),
                       command.callbackId());
            return;
        }
        const std::string message = "Hello, " + std::string(name->get_string()) + "!";
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, {{"message", message}}), command.callbackId());
    }

    // The slow part runs on a worker; each step is a progress result (kept
    // callback), the last one is final.
    void count(const InvokedUrlCommand& command) {
        const auto* steps = command.argumentAtIndex(0);
        if (!steps || !steps->is_int64() || steps->get_int64() < 1 || steps->get_int64() > 100) {
            sendResult(PluginResult::resultWithStatus(CommandStatus::Error, "Count 1 to 100 steps"), command.callbackId());
            return;
        }
        auto self = std::static_pointer_cast<@CLASS@>(shared_from_this());
        runInBackground([self, total = steps->get_int64(), id = command.callbackId()] {
            for (std::int64_t done = 1; done <= total; ++done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the work of one step
                auto progress = PluginResult::resultWithValue(CommandStatus::OK, {{"done", done}, {"total", total}});
                progress->setKeepCallback(true);
                self->sendResult(progress, id);
            }
            platform::dispatch::MainQueue::shared().async([self, total, id] {
                self->sendResult(PluginResult::resultWithValue(CommandStatus::OK, {{"counted", total}}), id);
            });
        });
    }

    void ring(const InvokedUrlCommand& command) {
        ++rings_;
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, {{"rings", rings_}}), command.callbackId());
        fireDocumentEvent("app:rang", {{"rings", rings_}});
    }

    std::int64_t rings_ = 0;
};

LOOPVIEW_PLUGIN(@CLASS@);
