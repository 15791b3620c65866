#include "loopview/Plugin.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/string.hpp>

#include <atomic>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

namespace loopview::detail {

// What the main web view offers a plug-in.
class MainWebViewAdapter : public MainWebView {
public:
    explicit MainWebViewAdapter(std::weak_ptr<platform::web::WebView> view) : view_(std::move(view)) {}

    void evaluateScript(const std::string& script, Done done) override {
        auto view = view_.lock();
        if (!view) return;
        view->evaluateJavaScript(script, [done = std::move(done)](std::optional<boost::json::value> result,
                                                                  std::optional<platform::Error> error) {
            if (!done) return;
            done(std::move(result), error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt);
        });
    }
    std::optional<std::string> url() const override {
        auto view = view_.lock();
        if (!view || !view->URL()) return std::nullopt;
        return view->URL()->absoluteString();
    }
    bool alive() const { return !view_.expired(); }

private:
    std::weak_ptr<platform::web::WebView> view_;
};

struct PluginState {
    struct Work {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Set once by attach, on the main thread, before any action runs.
    std::weak_ptr<platform::shell::ShellViewController> controller;
    std::weak_ptr<platform::web::WebView> webView;
    std::shared_ptr<MainWebViewAdapter> mainWebView;

    std::mutex mutex;
    std::list<Work> work;  // guarded by mutex

    // Takes the running work out and asks it to stop.
    std::list<Work> stopAll() {
        std::list<Work> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(work);
        }
        for (auto& item : taken) item.thread.request_stop();
        return taken;
    }
    // Waits for `taken` to end. Work whose last hold on the plug-in ends on
    // its own thread destroys the plug-in there: that thread is let go.
    static void join(std::list<Work>& taken) {
        for (auto& item : taken) {
            if (!item.thread.joinable()) continue;
            if (item.thread.get_id() == std::this_thread::get_id()) item.thread.detach();
            else item.thread.join();
        }
    }
    // Until none is left: stopped work may not start more, but work started
    // meanwhile from elsewhere is stopped too.
    void stopAndJoin() {
        for (auto taken = stopAll(); !taken.empty(); taken = stopAll()) join(taken);
    }
};

struct PluginAccess {
    static PluginState& state(const Plugin& plugin) { return *plugin.state_; }
};

namespace {
// The stop token of the plug-in work this thread runs, if it runs one.
thread_local const std::stop_token* currentWork = nullptr;

std::string documentEventArguments(const std::string& name, const boost::json::value& detail) {
    // Both as JSON, so no name or text can end the string or the statement.
    std::string arguments = platform::serializeJson(boost::json::string(name));
    arguments += ", ";
    platform::serializeJsonTo(detail, arguments);
    return arguments;
}
} // namespace

} // namespace loopview::detail

namespace loopview {

using detail::PluginAccess;
using platform::log::format;

Plugin::Plugin() : state_(std::make_unique<detail::PluginState>()) {}

Plugin::~Plugin() { state_->stopAndJoin(); }

void Plugin::fireDocumentEvent(const std::string& name, const boost::json::value& detail) {
    std::weak_ptr<platform::web::WebView> weakView = state_->webView;
    platform::dispatch::MainQueue::shared().async([weakView, arguments = detail::documentEventArguments(name, detail), name] {
        if (auto view = weakView.lock()) view->sendToPage(platform::web::PageCall::DocumentEvent, name, arguments);
    });
}

std::shared_ptr<MainWebView> Plugin::mainWebView() const {
    const auto& view = state_->mainWebView;
    return view && view->alive() ? view : nullptr;
}

void Plugin::runInBackground(std::function<void(std::stop_token)> work) {
    if (platform::shell::onStoppedWork()) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto& state = *state_;
    std::lock_guard lock(state.mutex);
    // What has ended is let go here, so a plug-in that runs work all day
    // does not collect threads.
    for (auto it = state.work.begin(); it != state.work.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = state.work.erase(it);
    }
    state.work.push_back({std::jthread([work = std::move(work), done](std::stop_token stop) {
                              detail::currentWork = &stop;
                              try {
                                  work(stop);
                              } catch (const std::exception& e) {
                                  platform::log::system(format("A plug-in's background work failed: %@", {e.what()}));
                              } catch (...) {
                                  platform::log::system("A plug-in's background work failed.");
                              }
                              detail::currentWork = nullptr;
                              done->store(true);
                          }),
                          done});
}

void Plugin::runOnMainThread(std::function<void()> task) {
    if (platform::shell::onStoppedWork()) return;
    platform::dispatch::MainQueue::shared().async(std::move(task));
}

void registerPlugin(const std::string& className, std::function<std::shared_ptr<Plugin>()> make) {
    platform::shell::PluginRegistry::shared().registerClass(className, std::move(make));
}

} // namespace loopview

namespace platform::shell {

using loopview::detail::PluginAccess;

void attachPlugin(loopview::Plugin& plugin, std::weak_ptr<ShellViewController> controller,
                  std::weak_ptr<web::WebView> mainWebView) {
    auto& state = PluginAccess::state(plugin);
    state.controller = std::move(controller);
    state.webView = mainWebView;
    state.mainWebView = std::make_shared<loopview::detail::MainWebViewAdapter>(std::move(mainWebView));
}

std::shared_ptr<ShellViewController> viewControllerOf(const loopview::Plugin& plugin) {
    return PluginAccess::state(plugin).controller.lock();
}

void resetPlugin(loopview::Plugin& plugin) {
    auto& state = PluginAccess::state(plugin);
    auto stopped = state.stopAll();
    plugin.onReset();
    loopview::detail::PluginState::join(stopped);
}

void stopPluginWork(loopview::Plugin& plugin) { PluginAccess::state(plugin).stopAndJoin(); }

bool onStoppedWork() {
    const auto* stop = loopview::detail::currentWork;
    return stop && stop->stop_requested();
}

} // namespace platform::shell
