#pragma once

#include "platform/shell/ClassRegistry.hpp"
#include "platform/shell/InvokedUrlCommand.hpp"
#include "platform/shell/PluginResult.hpp"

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
    // Actions by name, in the class's order. Dispatch runs on the main thread.
    virtual const ActionTable& actions() const = 0;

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

} // namespace platform::shell
