// What a plug-in author's class gets from the shell: registration without
// touching the process entry, document events with any JSON detail, the
// app's lifecycle, and work off the main thread that answers safely.

#include "support/ShellFixture.hpp"

#include "platform/shell/Plugin.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include <atomic>
#include <thread>

using platform::shell::CommandStatus;
using platform::shell::InvokedUrlCommand;
using platform::shell::PluginResult;
using platform::web::ScriptableEngine;

namespace {

class LifecyclePlugin : public platform::shell::Plugin {
public:
    static constexpr const char* className = "LifecyclePlugin";
    const ActionTable& actions() const override {
        static const ActionTable table{action("ping", &LifecyclePlugin::ping), action("work", &LifecyclePlugin::work),
                                       action("values", &LifecyclePlugin::values), action("stream", &LifecyclePlugin::stream),
                                       action("failing", &LifecyclePlugin::failing)};
        return table;
    }
    void onPause() override { heard.push_back("pause"); }
    void onResume() override { heard.push_back("resume"); }
    void onReset() override { heard.push_back("reset"); }

    std::vector<std::string> heard;
    std::atomic<bool> workerWasMain{true};

private:
    void ping(const InvokedUrlCommand& c) { sendResult(PluginResult::resultWithStatus(CommandStatus::OK), c.callbackId()); }
    // The first argument names the kind of value to answer with.
    void values(const InvokedUrlCommand& c) {
        const auto* kind = c.argumentAtIndex(0);
        const std::string k = kind && kind->is_string() ? std::string(kind->get_string()) : "";
        boost::json::value value = k == "object" ? boost::json::value{{"n", 1}, {"list", {true, nullptr}}}
                                 : k == "array"  ? boost::json::value(boost::json::array{1, "two"})
                                 : k == "number" ? boost::json::value(2.5)
                                 : k == "bool"   ? boost::json::value(false)
                                                 : boost::json::value("text");
        sendResult(PluginResult::resultWithValue(k == "error" ? CommandStatus::Error : CommandStatus::OK, value),
                   c.callbackId());
    }
    // Two progress results, the answer, then one more that must be dropped.
    void stream(const InvokedUrlCommand& c) {
        for (int step = 1; step <= 2; ++step) {
            auto progress = PluginResult::resultWithValue(CommandStatus::OK, {{"step", step}});
            progress->setKeepCallback(true);
            sendResult(progress, c.callbackId());
        }
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, "done"), c.callbackId());
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, "late"), c.callbackId());
    }
    // A progress result, then an error that still asks to keep the call
    // open, then one more that must be dropped.
    void failing(const InvokedUrlCommand& c) {
        auto progress = PluginResult::resultWithValue(CommandStatus::OK, {{"step", 1}});
        progress->setKeepCallback(true);
        sendResult(progress, c.callbackId());
        auto error = PluginResult::resultWithValue(CommandStatus::Error, "failed");
        error->setKeepCallback(true);
        sendResult(error, c.callbackId());
        sendResult(PluginResult::resultWithValue(CommandStatus::OK, "late"), c.callbackId());
    }
    // Answers and fires an event from a thread of its own.
    void work(const InvokedUrlCommand& c) {
        auto self = std::static_pointer_cast<LifecyclePlugin>(shared_from_this());
        runInBackground([self, id = c.callbackId()] {
            self->workerWasMain = platform::dispatch::MainQueue::shared().isMainThread();
            self->fireDocumentEvent("worked", boost::json::value{{"done", true}});
            self->sendResult(PluginResult::resultWithStatus(CommandStatus::OK, "from a worker"), id);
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
        plugin = std::dynamic_pointer_cast<LifecyclePlugin>(controller->getCommandInstance("Life"));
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

// An error ends the call even when it asks to keep it: the page's promise
// rejects, and nothing after it is delivered.
TEST_F(PluginApiTest, AnErrorEndsTheCallEvenWithTheKeepFlag) {
    call("f.1", "failing");
    EXPECT_EQ(scripts("shell.__result("), (std::vector<std::string>{
                                              R"(evaluateJavaScript shell.__result("f.1", 1, {"step":1}, true);)",
                                              R"(evaluateJavaScript shell.__result("f.1", 9, "failed");)",
                                          }));
    EXPECT_TRUE(systemLogHas("Dropped a result for the script callback f.1: no call is waiting for it."));
}
