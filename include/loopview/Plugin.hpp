#pragma once

#include "loopview/Call.hpp"
#include "loopview/MainWebView.hpp"

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace loopview {

namespace detail {
struct PluginState;
struct PluginAccess;
} // namespace detail

// Base of every plug-in. The shell makes one instance per service on the
// first call and keeps it while the main web view lives. Actions, hooks and
// mainWebView() run on the main thread.
class Plugin : public std::enable_shared_from_this<Plugin> {
public:
    using Action = std::function<void(Plugin&, const Call&)>;
    using ActionTable = std::vector<std::pair<std::string, Action>>;

    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Actions by name, in the class's order.
    virtual const ActionTable& actions() const = 0;

    // Called once, when the shell has made the plug-in, before its first action.
    virtual void pluginInitialize() {}
    // The app went to the background (the local server stops listening) or
    // came back to the foreground.
    virtual void onPause() {}
    virtual void onResume() {}
    // The page that made the calls is going away: the main web view reloads
    // it or starts loading a page. What the old page started or opened
    // should go (its calls can no longer be answered). It may be heard more
    // than once for one page change (a reload is announced before it starts,
    // then heard as the start of a load). Background work has been asked to
    // stop when this runs, and has ended when the shell moves on.
    virtual void onReset() {}

    // Fires the document event `name` with `detail` (any JSON value) at the
    // main web view's document; from any thread, evaluated on the main thread.
    void fireDocumentEvent(const std::string& name, const boost::json::value& detail);

    // The main web view while it lives, else null.
    std::shared_ptr<MainWebView> mainWebView() const;

    // Runs `work` on a thread the plug-in owns. The shell asks it to stop
    // (its stop token) at each reset and when the plug-in or the app goes,
    // and then waits for it to end, on the main thread. So the work:
    // - checks its token often and returns soon once stop is requested;
    // - never waits for the main thread (posting to the main queue is fine,
    //   waiting for what a main-queue task does is not);
    // - answers calls and fires events from its thread as it likes; answers
    //   it gives once asked to stop are dropped (the page is gone).
    // It must not hold the plug-in by a raw pointer past a reset; capture
    // what it needs by value, or shared_from_this().
    void runInBackground(std::function<void(std::stop_token)> work);
    // Queues `task` to run on the main thread, where actions run; from any
    // thread. Work that was asked to stop queues nothing.
    void runOnMainThread(std::function<void()> task);

    // Turns a member function into a table entry:
    //   action("list", &NotesPlugin::list)
    template <class T>
    static std::pair<std::string, Action> action(std::string name, void (T::*method)(const Call&)) {
        return {std::move(name), [method](Plugin& plugin, const Call& call) { (static_cast<T&>(plugin).*method)(call); }};
    }

private:
    friend struct detail::PluginAccess;
    std::unique_ptr<detail::PluginState> state_;
};

// Offers a plug-in class under `className`, the name config.json maps a
// service to. Registering a name again replaces its factory.
void registerPlugin(const std::string& className, std::function<std::shared_ptr<Plugin>()> make);

// Registers each class under the name it gives itself (a static `className`):
//   loopview::registerPlugins<NotesPlugin, OtherPlugin>();
template <class... Classes>
void registerPlugins() {
    (registerPlugin(std::string(Classes::className), [] { return std::make_shared<Classes>(); }), ...);
}

// What LOOPVIEW_PLUGIN places: registers T while static objects are made.
template <class T>
struct PluginRegistration {
    PluginRegistration() { registerPlugins<T>(); }
};

} // namespace loopview

// Registers a plug-in class before main runs:
//   LOOPVIEW_PLUGIN(NotesPlugin);
// at namespace scope in a source file of the app's executable (an object
// file of a static library that nothing else references is left out by the
// linker, and its registration with it).
#define LOOPVIEW_PLUGIN_CONCAT_(a, b) a##b
#define LOOPVIEW_PLUGIN_NAME_(line) LOOPVIEW_PLUGIN_CONCAT_(loopviewPluginRegistration_, line)
#define LOOPVIEW_PLUGIN(Class)                                                          \
    namespace {                                                                         \
    const ::loopview::PluginRegistration<Class> LOOPVIEW_PLUGIN_NAME_(__LINE__);        \
    }                                                                                   \
    static_assert(true, "")
