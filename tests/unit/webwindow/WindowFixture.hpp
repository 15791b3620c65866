/*
 * Gives each test a clean set of the shared singletons and puts it in control of time. Finished
 * transitions and other queued work go through the main queue, which is bound to the test's thread
 * and runs when the queue is drained, as present does. A test can therefore look at the state
 * between the start of a dismissal and its completion, and read the order of what happened from
 * events.
 */
#pragma once

// A key window with a plain root controller on the headless model, web views
// on the scriptable engine, and one ordered event list into which engine
// calls, the web window's dismissal transitions and the test's own marks go.

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "support/ScriptableEngine.hpp"
#include "platform/web/WebEngine.hpp"
#include "webwindow/WebViewController.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class WindowFixture : public testing::Test {
protected:
    using MainQueue = platform::dispatch::MainQueue;

    void SetUp() override {
        MainQueue::shared().bindToCurrentThread();
        // Reset at both ends: here in case earlier code left shared state behind, and in TearDown
        // for whatever runs next.
        resetShared();
        platform::ui::Image::setAssetCatalogDirectory(
            (std::filesystem::path(__FILE__).parent_path() / "../../../resources/Assets").lexically_normal().string());
        platform::web::ScriptableEngine::install([this](const std::string& line) { events.push_back(line); });
        // Animations take no time here. The scheduler gets each record and queues its finish, so
        // completions run on the next drain and not inside the call that started them.
        platform::ui::Animator::shared().setScheduler(
            [this](const platform::ui::AnimationRecord& record, platform::ui::Animator::Finish finish) {
                // Only dismissals of the web window are noted. Dismissing an alert, or a
                // controller that is already gone and locks to null, adds no event.
                if (record.kind == platform::ui::AnimationRecord::Kind::Dismiss &&
                    std::dynamic_pointer_cast<app::WebviewViewController>(record.controller.lock())) {
                    events.push_back(std::string("dismiss animated=") + (record.animated ? "1" : "0"));
                }
                MainQueue::shared().async(std::move(finish));
            });
        makeWindow();
    }

    void TearDown() override {
        // The controllers go first, then the drain runs the finishes still queued. Only after that
        // are the engine factory and the scheduler removed; both hold closures that use this
        // fixture's events.
        root.reset();
        window.reset();
        MainQueue::shared().drain();
        platform::web::WebEngine::setFactory({});
        platform::ui::Image::setAssetCatalogDirectory({});
        resetShared();
    }

    static void resetShared() {
        platform::ui::Animator::shared().setScheduler({});
        platform::ui::Application::shared().reset();
        platform::ui::Device::reset();
        MainQueue::shared().reset();
        platform::ui::Animator::shared().clearHistory();
    }

    // After a device profile change the window must match the new screen.
    void makeWindow() {
        window = platform::ui::Window::create(platform::ui::Screen::main().bounds());
        root = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    void useProfile(const char* name) {
        auto profile = platform::ui::Device::named(name);
        // A fatal assertion leaves only this helper. For an unknown name the test fails but its
        // body goes on with the old profile.
        ASSERT_TRUE(profile) << name;
        useProfile(*profile);
    }
    void useProfile(const platform::ui::DeviceProfile& profile) {
        platform::ui::Device::useProfile(profile);
        makeWindow();
    }

    // Window settings, defaults overridden by chained calls.
    struct Options {
        // Settings not named here keep the defaults of WebWindowSettings. Preference 3 gives the
        // mask for all orientations, so tests can rotate freely unless they change it.
        app::WebWindowSettings settings = [] {
            app::WebWindowSettings defaults;
            defaults.urlToLoad = "https://example.com/start";
            defaults.orientationPreference = 3;
            defaults.topNotchHexColor = "#000000";
            return defaults;
        }();
        Options& url(std::string v) { settings.urlToLoad = std::move(v); return *this; }
        Options& isHtml(bool v) { settings.isHtml = v; return *this; }
        Options& html(std::string v) { settings.htmlContent = std::move(v); return *this; }
        Options& fullScreen(bool v) { settings.isFullScreen = v; return *this; }
        Options& color(std::string v) { settings.topNotchHexColor = std::move(v); return *this; }
        Options& prompt(std::string v) { settings.promptJson = std::move(v); return *this; }
        Options& backUrl(std::string v) { settings.backUrl = std::move(v); return *this; }
    };

    static std::shared_ptr<app::WebviewViewController> make() { return make(Options()); }
    static std::shared_ptr<app::WebviewViewController> make(const Options& o) {
        return std::make_shared<app::WebviewViewController>(o.settings);
    }

    // Presents it over the root controller and lets the transition finish.
    void present(const std::shared_ptr<app::WebviewViewController>& controller) {
        // The first presentation loads the controller's view, so viewDidLoad has run by the time
        // this returns.
        root->presentViewController(controller, true, {});
        MainQueue::shared().drain();
    }

    // The event goes into the same list as engine calls and dismissals, which lets a test compare
    // their order. The closure holds the fixture by plain pointer, so it must not be called after
    // the test.
    void recordOnClose(app::WebviewViewController& controller) {
        controller.onClose = [this] { events.push_back("onClose"); };
    }

    static platform::web::ScriptableEngine& engineOf(app::WebviewViewController& controller) {
        return *platform::web::ScriptableEngine::of(*controller.webView);
    }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
    std::vector<std::string> events;
    platform::log::Capture log;
};

inline const std::string kBlankPageLine = "loadRequest about:blank cache=0 timeout=60";
// Has to match kExitScript in the controller character for character, after the engine's call
// name.
inline const std::string kExitScriptLine =
    "evaluateJavaScript if (typeof myCustomExitFunction === 'function') { myCustomExitFunction(); }";
