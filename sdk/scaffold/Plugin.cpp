// @NAME@'s native side: one plug-in, reached from the page as the service
// "@SERVICE@" (bundle/config.json maps it to the class "@CLASS@").
//   greet(name)   resolves with {message}: a JSON answer
//   count(steps)  sends {done, total} as progress from a worker thread, then
//                 resolves with {counted}
//   ring()        resolves with {rings}; fires the document event "app:rang"

#include <loopview/Plugin.hpp>

#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

using loopview::Call;

class @CLASS@ : public loopview::Plugin {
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
    void greet(const Call& call) {
        const auto* name = call.argument(0);
        if (!name || !name->is_string() || name->get_string().empty()) return call.reject("Greet whom? Pass a name");
        call.resolve({{"message", "Hello, " + std::string(name->get_string()) + "!"}});
    }

    // The slow part runs on a worker the plug-in owns; each step is a
    // progress value, the answer settles the call. A reload stops the worker
    // (its stop token) and waits for it, so it looks at the token each step.
    void count(const Call& call) {
        const auto* steps = call.argument(0);
        if (!steps || !steps->is_int64() || steps->get_int64() < 1 || steps->get_int64() > 100)
            return call.reject("Count 1 to 100 steps");
        runInBackground([call, total = steps->get_int64()](std::stop_token stop) {
            for (std::int64_t done = 1; done <= total; ++done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the work of one step
                if (stop.stop_requested()) return;
                call.progress({{"done", done}, {"total", total}});
            }
            call.resolve({{"counted", total}});
        });
    }

    void ring(const Call& call) {
        ++rings_;
        call.resolve({{"rings", rings_}});
        fireDocumentEvent("app:rang", {{"rings", rings_}});
    }

    std::int64_t rings_ = 0;
};

LOOPVIEW_PLUGIN(@CLASS@);
