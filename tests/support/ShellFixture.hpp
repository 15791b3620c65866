/*
 * Gives each test the process-wide singletons in a known state and clears them again afterwards.
 * SetUp binds the main queue to the test's thread, resets the shared objects, fills the package
 * and installs the engine; a test then acts and reads events, the captured log or the animation
 * history. TearDown runs what is still queued before it removes the engine factory and resets once
 * more. The recorder points back at the fixture, so the factory has to go before the fixture does.
 */
#pragma once

// A temporary app package (resources with www/ and config.json) and Library
// folder, fresh shared UI state, web views on the scriptable engine with
// every engine call in `events`, and the log captured.

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "support/ScriptableEngine.hpp"
#include "platform/web/WebEngine.hpp"
#include "unit/foundation/TempDir.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kTestConfig = R"({
  "plugins": { "Echo": "EchoPlugin", "Missing": "NoSuchClass" },
  "allowNavigation": ["http://localhost:*", "http://127.0.0.1:*", "about:blank"],
  "launchScreen": { "autoHide": true, "fadeDuration": 0.25 }
})";

class ShellFixture : public testing::Test {
protected:
    using MainQueue = platform::dispatch::MainQueue;

    void SetUp() override {
        MainQueue::shared().bindToCurrentThread();
        resetShared();
        TempDir::write(bundle / "www/index.html", "<html>packaged</html>");
        TempDir::write(bundle / "www/version.json", R"({"version":"1.0"})");
        writeConfig(kTestConfig);
        useScriptableEngine();
    }

    void TearDown() override {
        // Blocks the test left queued run here, while the engine factory is still in place;
        // resetShared() below resets the queue as well.
        MainQueue::shared().drain();
        platform::web::WebEngine::setFactory({});
        resetShared();
    }

    // Called on both sides of a test, so state left by a test outside this fixture does not leak
    // in, nor this one's out.
    static void resetShared() {
        platform::ui::Animator::shared().setScheduler({});
        platform::ui::Animator::shared().clearHistory();
        platform::ui::Application::shared().reset();
        platform::ui::Device::reset();
        MainQueue::shared().reset();
    }

    void useScriptableEngine() {
        platform::web::ScriptableEngine::install([this](const std::string& line) { events.push_back(line); });
    }

    // What the application loop would give the delegate for this package.
    platform::AppFolders folders() const { return {bundle.path(), library.path()}; }

    void writeConfig(const std::string& json) const { TempDir::write(bundle / "config.json", json); }

    std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        // rfind at position 0 looks at the start alone: "stop" finds "stopLoading" but not
        // "evaluateJavaScript stop()".
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        return found;
    }

    bool systemLogHas(const std::string& line) const {
        auto lines = capture.systemLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The last block animation's duration and target alpha, if any.
    static std::optional<std::pair<double, double>> lastAlphaAnimation() {
        const auto& history = platform::ui::Animator::shared().history();
        // Newest first, passing over block records without an alpha change: after a 0.25 s fade to
        // 0 and a later block that changes no alpha, the result is {0.25, 0}.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            if (it->kind != platform::ui::AnimationRecord::Kind::Block) continue;
            for (const auto& change : it->changes)
                if (change.property == platform::ui::AnimatedChange::Property::Alpha)
                    return std::make_pair(it->duration, change.toAlpha);
        }
        return std::nullopt;
    }

    TempDir bundle;
    TempDir library;
    platform::log::Capture capture;
    std::vector<std::string> events;
};
