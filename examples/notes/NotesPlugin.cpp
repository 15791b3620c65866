// The Notes app's native side: one plug-in, reached from the page as the
// service "Notes" (config.json maps it to the class "NotesPlugin").
//   list          resolves with the notes, a JSON array of {id, title}
//   add(title)    resolves with {id, count}; fires "notes:changed"
//   import(count) sends {done, total} as progress from a worker thread, then
//                 resolves with {imported}; fires "notes:changed"

#include <loopview/Plugin.hpp>

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

using loopview::Call;

class NotesPlugin : public loopview::Plugin {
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
    void list(const Call& call) { call.resolve(notes_); }

    void add(const Call& call) {
        const auto* title = call.argument(0);
        if (!title || !title->is_string() || title->get_string().empty()) return call.reject("A note needs a title");
        const auto id = append(std::string(title->get_string()));
        call.resolve({{"id", id}, {"count", notes_.size()}});
        announce();
    }

    // The slow part runs on a worker the plug-in owns; each step is a
    // progress value. The notes themselves change only on the main thread,
    // where actions run: the worker's last step is a main-queue task. A
    // reload stops the worker (its stop token) and waits for it, so it looks
    // at the token between steps.
    void import(const Call& call) {
        const auto* count = call.argument(0);
        if (!count || !count->is_int64() || count->get_int64() < 1 || count->get_int64() > 100)
            return call.reject("Import 1 to 100 notes");
        auto self = std::static_pointer_cast<NotesPlugin>(shared_from_this());
        runInBackground([self, call, total = count->get_int64()](std::stop_token stop) {
            for (std::int64_t done = 1; done <= total; ++done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the work of one note
                if (stop.stop_requested()) return;
                call.progress({{"done", done}, {"total", total}});
            }
            self->runOnMainThread([self, call, total] {
                for (std::int64_t n = 1; n <= total; ++n) self->append("Imported note " + std::to_string(n));
                call.resolve({{"imported", total}});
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
