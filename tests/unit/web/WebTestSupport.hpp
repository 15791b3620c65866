/*
 * Gives web tests a clean main queue and a delegate whose event strings they can compare. The
 * decide, start, finish and fail lines land in events in the order the callbacks arrive, so one
 * list shows the sequence. WebTest binds the main queue to the test's thread before it resets it,
 * and a fixture that overrides SetUp must call this one.
 */
#pragma once

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/web/WebView.hpp"

#include <optional>
#include <string>
#include <vector>

// A navigation delegate that records what it is asked and told, and answers
// with `policy` (or keeps the handler when `defer` is set).
class RecordingDelegate : public platform::web::NavigationDelegate {
public:
    using Policy = platform::web::NavigationActionPolicy;
    Policy policy = Policy::Allow;
    bool defer = false;
    std::vector<platform::web::DecisionHandler> held;
    std::vector<std::string> events;

    void decidePolicyForNavigationAction(platform::web::WebView&, const platform::web::NavigationAction& action,
                                         platform::web::DecisionHandler handler) override {
        const auto& url = action.request.URL();
        events.push_back(std::string("decide ") + (url ? url->absoluteString() : "none") +
                         (action.targetsMainFrame ? " main" : " sub"));
        // The test answers a held handler itself later; until then the navigation stays undecided.
        if (defer) held.push_back(handler);
        else handler(policy);
    }
    void didStartNavigation(platform::web::WebView&) override { events.push_back("start"); }
    void didFinishNavigation(platform::web::WebView&) override { events.push_back("finish"); }
    void didFailNavigation(platform::web::WebView&, const platform::Error& error) override {
        events.push_back("fail " + error.localizedDescription());
    }
};

class WebTest : public testing::Test {
protected:
    void SetUp() override {
        platform::dispatch::MainQueue::shared().bindToCurrentThread();
        platform::dispatch::MainQueue::shared().reset();
    }
    void TearDown() override {
        // Drops the engine factory, which may capture the fixture about to be destroyed.
        platform::web::WebEngine::setFactory({});
        platform::dispatch::MainQueue::shared().reset();
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};
