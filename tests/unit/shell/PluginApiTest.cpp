// What a plug-in author's class gets from the shell: registration without
// touching the process entry, document events with any JSON detail, the
// app's lifecycle, and work off the main thread that answers safely and
// ends with the page or the plug-in.

#include "support/ShellFixture.hpp"

#include "loopview/Plugin.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include <atomic>
#include <chrono>
#include <thread>

using loopview::Call;
using platform::web::ScriptableEngine;

namespace {

class LifecyclePlugin : public loopview::Plugin {
public:
    static constexpr const char* className = "LifecyclePlugin";
    const ActionTable& actions() const override {
        static const ActionTable table{action("ping", &LifecyclePlugin::ping), action("work", &LifecyclePlugin::work),
                                       action("values", &LifecyclePlugin::values), action("stream", &LifecyclePlugin::stream),
                                       action("failing", &LifecyclePlugin::failing), action("until", &LifecyclePlugin::until)};
        return table;
    }
    void onPause() override { heard.push_back("pause"); }
    void onResume() override { heard.push_back("resume"); }
    void onReset() override {
        heard.push_back("reset");
        if (resetProbe) resetProbe();
    }

    std::vector<std::string> heard;
    std::function<void()> resetProbe;
    std::atomic<bool> workerWasMain{true};
    // Of the work "until" starts.
    std::atomic<bool> untilRunning{false}, untilEnded{false};
    std::atomic<int> untilPosts{0};

private:
    void ping(const Call& c) { c.resolve(); }
    // The first argument names the kind of value to answer with.
    void values(const Call& c) {
        const auto* kind = c.argument(0);
        const std::string k = kind && kind->is_string() ? std::string(kind->get_string()) : "";
        boost::json::value value = k == "object" ? boost::json::value{{"n", 1}, {"list", {true, nullptr}}}
                                 : k == "array"  ? boost::json::value(boost::json::array{1, "two"})
                                 : k == "number" ? boost::json::value(2.5)
                                 : k == "bool"   ? boost::json::value(false)
                                                 : boost::json::value("text");
        if (k == "error") return c.reject("text");
        c.resolve(value);
    }
    // Two progress values, the answer, then one more that must be dropped.
    void stream(const Call& c) {
        for (int step = 1; step <= 2; ++step) c.progress({{"step", step}});
        c.resolve("done");
        c.resolve("late");
    }
    // A progress value, then a rejection, then an answer that must be dropped.
    void failing(const Call& c) {
        c.progress({{"step", 1}});
        c.reject("failed");
        c.resolve("late");
    }
    // Answers and fires an event from a thread of its own.
    void work(const Call& c) {
        auto self = std::static_pointer_cast<LifecyclePlugin>(shared_from_this());
        runInBackground([self, c](std::stop_token) {
            self->workerWasMain = platform::dispatch::MainQueue::shared().isMainThread();
            self->fireDocumentEvent("worked", boost::json::value{{"done", true}});
            c.resolve("from a worker");
        });
    }
    // Runs until asked to stop, posting to the main queue all the while;
    // then answers, queues and starts more, all of which must come to nothing.
    void until(const Call& c) {
        runInBackground([this, c](std::stop_token stop) {
            untilRunning = true;
            while (!stop.stop_requested()) {
                runOnMainThread([this] { ++untilPosts; });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            c.progress("late");
            c.resolve("late");
            runOnMainThread([this] { heard.push_back("queued after the stop"); });
            runInBackground([this](std::stop_token) { heard.push_back("started after the stop"); });
            untilEnded = true;
        });
    }
};

} // namespace

// As a plug-in author writes it: no call in any entry function.
LOOPVIEW_PLUGIN(LifecyclePlugin);

class PluginApiTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        writeConfig(R"({"plugins": {"Life": "LifecyclePlugin"}, "allowNavigation": ["http://localhost:*"]})");
        controller = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        controller->setStartPage("http://localhost:64000/");
        controller->view();
        engine = ScriptableEngine::of(*controller->webView());
        ASSERT_TRUE(engine);
        engine->injectNavigation("http://localhost:64000/");
        engine->finishLoad();
        plugin = std::dynamic_pointer_cast<LifecyclePlugin>(controller->pluginForService("Life"));
        ASSERT_TRUE(plugin) << "registered by LOOPVIEW_PLUGIN before main";
        events.clear();
    }
    void TearDown() override {
        plugin.reset();
        controller.reset();
        ShellFixture::TearDown();
    }
    void call(const std::string& id, const std::string& action, const std::string& args = "[]") {
        engine->deliverScriptMessage("shell",
                                     R"({"callbackId":")" + id + R"(","service":"Life","action":")" + action +
                                         R"(","args":)" + args + "}",
                                     std::string("http://localhost:64000/"), true);
    }
    std::vector<std::string> scripts(const std::string& prefix) const {
        return eventsStartingWith("evaluateJavaScript " + prefix);
    }

    std::shared_ptr<platform::shell::ShellViewController> controller;
    std::shared_ptr<LifecyclePlugin> plugin;
    ScriptableEngine* engine = nullptr;
};

TEST_F(PluginApiTest, DocumentEventsCarryAnyJsonDetailAndQuoteTheirName) {
    struct Case {
        std::string name;
        boost::json::value detail;
        std::string script;
    } cases[] = {
        {"progress", boost::json::value{{"percent", 40}, {"files", {"a", "b"}}},
         R"(shell.emitDocumentEvent("progress", {"percent":40,"files":["a","b"]});)"},
        {"count", 3, R"(shell.emitDocumentEvent("count", 3);)"},
        {"flag", false, R"(shell.emitDocumentEvent("flag", false);)"},
        {"none", nullptr, R"(shell.emitDocumentEvent("none", null);)"},
        {"text", "</script>'\n", R"(shell.emitDocumentEvent("text", "</script>'\n");)"},
        {"x'); alert(1); ('", boost::json::object{}, R"(shell.emitDocumentEvent("x'); alert(1); ('", {});)"},
    };
    for (const auto& c : cases) plugin->fireDocumentEvent(c.name, c.detail);
    EXPECT_TRUE(scripts("shell.emitDocumentEvent").empty()) << "evaluated on a later main-queue turn";
    MainQueue::shared().drain();
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back("evaluateJavaScript " + c.script);
    EXPECT_EQ(scripts("shell.emitDocumentEvent"), expected);
}

TEST_F(PluginApiTest, PluginsHearBackgroundForegroundAndEachPageLoad) {
    platform::ui::Application::shared().enterBackground();
    platform::ui::Application::shared().enterForeground();
    engine->injectNavigation("http://localhost:64000/other.html");
    EXPECT_EQ(plugin->heard, (std::vector<std::string>{"pause", "resume", "reset"}));
}

// A reload resets before it asks for the page (what the page opened goes
// first), and its start is a page load like any other.
TEST_F(PluginApiTest, AReloadResetsBeforeItStartsAndAgainAsItLoads) {
    std::vector<std::size_t> loadsAtReset;
    plugin->resetProbe = [&] { loadsAtReset.push_back(eventsStartingWith("loadRequest ").size()); };
    controller->reloadPage();  // this engine starts the load at once
    ASSERT_EQ(loadsAtReset.size(), 2u);
    EXPECT_EQ(loadsAtReset[0], 0u) << "reset after the reload was asked for";
    EXPECT_EQ(loadsAtReset[1], 1u);
}

// A reset asks the plug-in's work to stop and returns once it has ended,
// though the work posts to the main queue until then; what the stopped work
// answers, queues or starts afterwards comes to nothing.
TEST_F(PluginApiTest, AResetStopsTheWorkAndWaitsForItsEnd) {
    call("u.1", "until");
    ASSERT_TRUE(MainQueue::shared().runUntil([&] { return plugin->untilRunning && plugin->untilPosts > 0; },
                                             std::chrono::seconds(5)));
    engine->injectNavigation("http://localhost:64000/other.html");
    EXPECT_TRUE(plugin->untilEnded) << "the reset returned before the work ended";
    MainQueue::shared().drain();
    EXPECT_EQ(plugin->heard, std::vector<std::string>{"reset"});
    EXPECT_TRUE(scripts("shell.__result(\"u.1\"").empty());
}

// The work ends with the view controller it served, and with a plug-in
// destroyed while its work runs.
TEST_F(PluginApiTest, WorkEndsWithTheControllerAndWithThePlugin) {
    call("u.1", "until");
    ASSERT_TRUE(MainQueue::shared().runUntil([&] { return plugin->untilRunning.load(); }, std::chrono::seconds(5)));
    controller.reset();
    EXPECT_TRUE(plugin->untilEnded);

    auto alone = std::make_shared<LifecyclePlugin>();
    std::atomic<bool> running{false}, ended{false};
    alone->runInBackground([&](std::stop_token stop) {
        running = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ended = true;
    });
    while (!running) std::this_thread::yield();
    alone.reset();
    EXPECT_TRUE(ended);
}

// Work holding the last reference to its plug-in destroys it on its own
// thread; that thread is let go rather than waited for by itself.
TEST_F(PluginApiTest, WorkMayOutliveEveryOtherHoldOnItsPlugin) {
    static std::atomic<int> destroyed{0};
    struct Counted : LifecyclePlugin {
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    auto alone = std::make_shared<Counted>();
    std::atomic<bool> release{false};
    alone->runInBackground([self = alone, &release](std::stop_token) {
        while (!release) std::this_thread::yield();
    });
    alone.reset();
    release = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (destroyed == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(PluginApiTest, TheMainWebViewIsThereWhileItLives) {
    auto view = plugin->mainWebView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->url(), std::optional<std::string>("http://localhost:64000/"));
    EXPECT_FALSE(LifecyclePlugin().mainWebView()) << "a plug-in no shell made has none";
    view.reset();
    controller.reset();
    EXPECT_FALSE(plugin->mainWebView());
}

TEST_F(PluginApiTest, WorkOffTheMainThreadAnswersOnTheMainThread) {
    call("cb.t.1", "work");
    ASSERT_TRUE(MainQueue::shared().runUntil(
        [&] { return !scripts("shell.__result(").empty() && !scripts("shell.emitDocumentEvent").empty(); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(plugin->workerWasMain);
    EXPECT_EQ(scripts("shell.emitDocumentEvent"),
              std::vector<std::string>{R"(evaluateJavaScript shell.emitDocumentEvent("worked", {"done":true});)"});
    EXPECT_EQ(scripts("shell.__result("),
              std::vector<std::string>{R"(evaluateJavaScript shell.__result("cb.t.1", 1, "from a worker");)"});
}

TEST_F(PluginApiTest, ResultsCarryJsonValuesAndTextStaysText) {
    const std::pair<const char*, const char*> cases[] = {
        {"object", R"(shell.__result("v.object", 1, {"n":1,"list":[true,null]});)"},
        {"array", R"(shell.__result("v.array", 1, [1,"two"]);)"},
        {"number", R"(shell.__result("v.number", 1, 2.5E0);)"},
        {"bool", R"(shell.__result("v.bool", 1, false);)"},
        {"text", R"(shell.__result("v.text", 1, "text");)"},
        {"error", R"(shell.__result("v.error", 9, "text");)"},
    };
    std::vector<std::string> expected;
    for (const auto& [kind, script] : cases) {
        call(std::string("v.") + kind, "values", std::string(R"([")") + kind + R"("])");
        expected.push_back(std::string("evaluateJavaScript ") + script);
    }
    EXPECT_EQ(scripts("shell.__result("), expected);
}

TEST_F(PluginApiTest, KeptResultsAreProgressUntilTheFirstFinalOne) {
    call("s.1", "stream");
    call("s.1", "stream");  // the id is free again once answered
    const std::vector<std::string> once{
        R"(evaluateJavaScript shell.__result("s.1", 1, {"step":1}, true);)",
        R"(evaluateJavaScript shell.__result("s.1", 1, {"step":2}, true);)",
        R"(evaluateJavaScript shell.__result("s.1", 1, "done");)",
    };
    auto expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(scripts("shell.__result("), expected);
    EXPECT_TRUE(systemLogHas("Dropped a result for the script callback s.1: no call is waiting for it."));
}

// A rejection ends a call that has had progress: the page's promise
// rejects, and nothing after it is delivered.
TEST_F(PluginApiTest, ARejectionEndsTheCallAfterProgress) {
    call("f.1", "failing");
    EXPECT_EQ(scripts("shell.__result("), (std::vector<std::string>{
                                              R"(evaluateJavaScript shell.__result("f.1", 1, {"step":1}, true);)",
                                              R"(evaluateJavaScript shell.__result("f.1", 9, "failed");)",
                                          }));
    EXPECT_TRUE(systemLogHas("Dropped a result for the script callback f.1: no call is waiting for it."));
}
