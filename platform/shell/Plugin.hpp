#pragma once

#include "platform/shell/ClassRegistry.hpp"
#include "platform/shell/InvokedUrlCommand.hpp"
#include "platform/shell/PluginResult.hpp"

#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class View;
}

namespace platform::shell {

class ShellViewController;

// What plug-ins see of the main web view.
class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;
    // The main web view (a platform::web::WebView), or null.
    virtual std::shared_ptr<ui::View> engineWebView() const = 0;
};

// Base of every plug-in. The shell makes one instance per service on the first
// call and keeps it while the main view controller lives.
class Plugin : public std::enable_shared_from_this<Plugin> {
public:
    using Action = std::function<void(Plugin&, const InvokedUrlCommand&)>;
    using ActionTable = std::vector<std::pair<std::string, Action>>;

    virtual ~Plugin() = default;

    // Called once, after the shell has attached the channel, controller and engine.
    virtual void pluginInitialize() {}
    // The main web view is about to load its page again (a reload key, a
    // changed file in dev mode): what the old page opened should go now.
    virtual void onPageReload() {}
    // Actions by name, in the class's order. Dispatch runs on the main thread.
    virtual const ActionTable& actions() const = 0;

    // The app's lifecycle, on the main thread, for plug-ins made so far: the
    // app went to the background (the local server stops listening), came
    // back to the foreground, or the main web view starts loading a page (a
    // reload or another page: calls of the old page can no longer be answered).
    virtual void onPause() {}
    virtual void onResume() {}
    virtual void onReset() {}

    // Fires the document event `name` with `detail` (any JSON value) at the
    // main web view's document; from any thread, evaluated on the main thread.
    void fireDocumentEvent(const std::string& name, const boost::json::value& detail);
    // Sends `result` for `callbackId` (any thread; see CommandDelegate).
    void sendResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId);
    // Runs `work` on a thread of its own, off the main thread. It may send
    // results and fire events from there; anything touching the UI or a web
    // view goes through dispatch::MainQueue::shared().async.
    static void runInBackground(std::function<void()> work);

    std::shared_ptr<CommandDelegate> commandDelegate() const { return commandDelegate_; }
    std::shared_ptr<ShellViewController> viewController() const { return viewController_.lock(); }
    std::shared_ptr<WebViewEngine> webViewEngine() const { return webViewEngine_; }

    // Shell wiring.
    void attach(std::shared_ptr<CommandDelegate> channel, std::weak_ptr<ShellViewController> controller,
                std::shared_ptr<WebViewEngine> engine) {
        commandDelegate_ = std::move(channel);
        viewController_ = std::move(controller);
        webViewEngine_ = std::move(engine);
    }

    // Turns a member function into a table entry.
    template <class T>
    static std::pair<std::string, Action> action(std::string name, void (T::*method)(const InvokedUrlCommand&)) {
        return {std::move(name), [method](Plugin& plugin, const InvokedUrlCommand& command) {
                    (static_cast<T&>(plugin).*method)(command);
                }};
    }

private:
    std::shared_ptr<CommandDelegate> commandDelegate_;
    std::weak_ptr<ShellViewController> viewController_;
    std::shared_ptr<WebViewEngine> webViewEngine_;
};

// Plug-in classes by name (the configuration maps service names to these).
using PluginRegistry = ClassRegistry<Plugin>;

// Registers T under the name it gives itself (a static `className`, as for
// registerClasses) while static objects are made, before main runs:
//   LOOPVIEW_PLUGIN(NotesPlugin);
// at namespace scope in a source file of the app's executable (an object
// file of a static library that nothing else references is left out by the
// linker, and its registration with it).
template <class T>
struct PluginRegistration {
    PluginRegistration() { registerClasses<T>(PluginRegistry::shared()); }
};

} // namespace platform::shell

#define LOOPVIEW_PLUGIN_CONCAT_(a, b) a##b
#define LOOPVIEW_PLUGIN_NAME_(line) LOOPVIEW_PLUGIN_CONCAT_(loopviewPluginRegistration_, line)
#define LOOPVIEW_PLUGIN(Class)                                                   \
    namespace {                                                                  \
    const ::platform::shell::PluginRegistration<Class> LOOPVIEW_PLUGIN_NAME_(__LINE__); \
    }                                                                            \
    static_assert(true, "")

