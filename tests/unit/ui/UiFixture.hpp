/*
 * Gives UI tests a common start: shared singletons reset, a window around a root controller, and a
 * list for recording events. The main queue is bound to the test's thread, so queued work waits
 * until a test drains it and expectations can sit on either side of that point. A derived fixture
 * that overrides SetUp has to call this one before it shows a window.
 */
#pragma once

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform::ui {
// Lets gtest print readable values on failure. It sits in the type's own namespace so that
// argument-dependent lookup finds it.
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.origin.x << "," << r.origin.y << "," << r.size.width << "," << r.size.height << "}";
}
inline std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << "," << p.y << ")"; }
} // namespace platform::ui

// Fresh shared state, and a key window showing `root`.
class UiTest : public testing::Test {
protected:
    void SetUp() override {
        platform::dispatch::MainQueue::shared().bindToCurrentThread();
        platform::dispatch::MainQueue::shared().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Device::reset();
        // Drops a scheduler installed by an earlier test, which may hold references to that test's
        // locals.
        platform::ui::Animator::shared().setScheduler({});
        platform::ui::Animator::shared().clearHistory();
    }
    void TearDown() override {
        window.reset();
        SetUp();
    }

    // Returns the root with its own type, so tests can reach members of a subclass. The window is
    // sized from the current profile, and a second call replaces the fixture's window.
    template <class Root = platform::ui::ViewController>
    std::shared_ptr<Root> show(std::shared_ptr<Root> root = std::make_shared<Root>()) {
        window = platform::ui::Window::create(platform::ui::Rect{{0, 0}, platform::ui::Device::screenSize()});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return root;
    }
    static void drain() { platform::dispatch::MainQueue::shared().drain(); }

    std::shared_ptr<platform::ui::Window> window;
    std::vector<std::string> events;
};
