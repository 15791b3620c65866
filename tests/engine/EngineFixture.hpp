#pragma once

// A real WebKitGTK web view driven through the GTK engine, with a persistent
// network session and a disk cache in a temporary folder, as the app's views
// have, and a recorder of how its loads end.

#include "engine/ScriptedServer.hpp"
#include "platform/glib/Ownership.hpp"
#include "platform/gtk/WebKitEngine.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class LoadRecorder : public platform::web::NavigationDelegate {
public:
    void didFinishNavigation(platform::web::WebView&) override { ++finished; }
    void didFailNavigation(platform::web::WebView&, const platform::Error& error) override {
        failures.push_back(error.localizedDescription());
    }
    std::size_t ended() const { return static_cast<std::size_t>(finished) + failures.size(); }
    int finished = 0;
    std::vector<std::string> failures;
};

// The tests' network sessions, kept until the run ends (releaseSessions).
// A session dropped with its test can take WebKit's network process down
// while the next test's first loads run on it, and those fail with "WebKit
// encountered an internal error".
struct RetiredSession {
    platform::glib::Ref<WebKitNetworkSession> session;
    std::string folder;
};
inline std::vector<RetiredSession>& retiredSessions() {
    static std::vector<RetiredSession> sessions;
    return sessions;
}
// After the last test: the sessions, then their folders.
inline void releaseSessions() {
    for (auto& retired : retiredSessions()) retired.session.reset();
    // Lets WebKit close what it had open in the folders first.
    for (int i = 0; i < 25; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    for (const auto& retired : retiredSessions()) std::filesystem::remove_all(retired.folder);
    retiredSessions().clear();
}

class EngineFixture : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        char pattern[] = "/tmp/engine-test-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(folder_.empty());
        session_ = platform::glib::adopt(
            webkit_network_session_new((folder_ + "/data").c_str(), (folder_ + "/cache").c_str()));
        platform::web::WebEngine::setFactory([this](platform::web::WebView& view) {
            return std::make_unique<platform::gtk::WebKitEngine>(view, session_.get());
        });
        view_ = platform::web::WebView::create();
        view_->setNavigationDelegate(recorder_);
    }
    void TearDown() override {
        view_.reset();
        platform::web::WebEngine::setFactory({});
        retiredSessions().push_back({std::move(session_), folder_});
    }

    // Runs the main loop until `done` holds or `limit` has passed; says which.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= until) return false;
            g_main_context_iteration(nullptr, FALSE);
            if (!g_main_context_pending(nullptr)) g_usleep(2000);
        }
        return true;
    }

    // Loads `url` and waits for the load to end (finished or failed).
    void load(const std::string& url,
              platform::web::URLRequestCachePolicy policy = platform::web::URLRequestCachePolicy::UseProtocolCachePolicy,
              double timeout = 60) {
        const std::size_t ended = recorder_->ended();
        view_->loadRequest(platform::web::URLRequest(platform::Url::urlWithString(url), policy, timeout));
        ASSERT_TRUE(runUntil([&] { return recorder_->ended() > ended; }, std::chrono::seconds(15)))
            << "the load of " << url << " did not end";
    }

    // The value of a script in the page shown, as JSON text ("" on an error).
    std::string evaluate(const std::string& script) {
        std::optional<std::string> result;
        view_->evaluateJavaScript(script, [&](std::optional<boost::json::value> value, std::optional<platform::Error>) {
            result = value ? boost::json::serialize(*value) : std::string();
        });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, std::chrono::seconds(10))) << script;
        return result.value_or("");
    }

    std::string folder_;
    platform::glib::Ref<WebKitNetworkSession> session_;
    std::shared_ptr<platform::web::WebView> view_;
    std::shared_ptr<LoadRecorder> recorder_ = std::make_shared<LoadRecorder>();
};

inline Reply answer(std::string head, std::string body) {
    Reply reply;
    reply.head = std::move(head);
    reply.body = std::move(body);
    return reply;
}

inline Reply silence() {
    Reply reply;
    reply.never = true;
    return reply;
}

inline Reply page(const std::string& cacheControl) {
    return answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nETag: \"v1\"\r\nCache-Control: " + cacheControl,
                  "<p>page</p>");
}

} // namespace engine
