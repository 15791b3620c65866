// The Notes app's native side: one plug-in, reached from the page as the
// service "Notes" (config.json maps it to the class "NotesPlugin").
//   list          resolves with the notes, a JSON array of {id, title}
//   add(title)    resolves with {id, count}; fires "notes:changed"
//   import(count) sends {done, total} as progress from a worker thread, then
//                 resolves with {imported}; fires "notes:changed"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/shell/Plugin.hpp"

#include <boost/json.hpp>

#include <chrono>
#include <string>
#include <thread>

using platform::shell::CommandStatus;
using platform::shell::InvokedUrlCommand;
using platform::shell::PluginResult;

class NotesPlugin : public platform::shell::Plugin {
public:
    // The class name config.json maps the service to.
    static constexpr const char* className = "NotesPlugin";

    const ActionTable& actions() const override {
        static const ActionTable table{
            action("list", &NotesPlugin::list),
            action("add", &NotesPlugin::add),
            action("import", &NotesPlugin::import),
        };
        return table;
    }

private:
    void list(const InvokedUrlCommand& command) {
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, notes_), command.callbackId());
    }

    void add(const InvokedUrlCommand& command) {
        const auto* title = command.argumentAtIndex(0);
        if (!title || !title->is_string() || title->get_string().empty()) {
            sendResult(PluginResult::resultWithStatus(CommandStatus::Error, "A note needs a title"), command.callbackId());
            return;
        }
        const auto id = append(std::string(title->get_string()));
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, {{"id", id}, {"count", notes_.size()}}),
                   command.callbackId());
        announce();
    }

    // The slow part runs on a worker; each step is a progress result, and the
    // notes themselves change only on the main thread, where actions run.
    void import(const InvokedUrlCommand& command) {
        const auto* count = command.argumentAtIndex(0);
        if (!count || !count->is_int64() || count->get_int64() < 1 || count->get_int64() > 100) {
            sendResult(PluginResult::resultWithStatus(CommandStatus::Error, "Import 1 to 100 notes"), command.callbackId());
            return;
        }
        auto self = std::static_pointer_cast<NotesPlugin>(shared_from_this());
        runInBackground([self, total = count->get_int64(), id = command.callbackId()] {
            for (std::int64_t done = 1; done <= total; ++done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the work of one note
                auto progress = PluginResult::resultWithValue(CommandStatus::OK, {{"done", done}, {"total", total}});
                progress->setKeepCallback(true);
                self->sendResult(progress, id);
            }
            platform::dispatch::MainQueue::shared().async([self, total, id] {
                for (std::int64_t n = 1; n <= total; ++n) self->append("Imported note " + std::to_string(n));
                self->sendResult(PluginResult::resultWithValue(CommandStatus::OK, {{"imported", total}}), id);
                self->announce();
            });
        });
    }

    std::int64_t append(std::string title) {
        notes_.push_back(boost::json::object{{"id", ++lastId_}, {"title", std::move(title)}});
        return lastId_;
    }

    void announce() { fireDocumentEvent("notes:changed", {{"count", notes_.size()}}); }

    boost::json::array notes_;
    std::int64_t lastId_ = 0;
};

LOOPVIEW_PLUGIN(NotesPlugin);
