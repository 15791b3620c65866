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
        static const ActionTable table{action("ping", &LifecyclePlugin::ping), action("work", &LifecyclePlugin::work)};
        return table;
    }
    void onPause() override { heard.push_back("pause"); }
    void onResume() override { heard.push_back("resume"); }
    void onReset() override { heard.push_back("reset"); }

    std::vector<std::string> heard;
    std::atomic<bool> workerWasMain{true};

private:
    void ping(const InvokedUrlCommand& c) { sendResult(PluginResult::resultWithStatus(CommandStatus::OK), c.callbackId()); }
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
    engine->deliverScriptMessage(
        "shell", R"({"callbackId":"cb.t.1","service":"Life","action":"work","args":[]})", std::nullopt, true);
    ASSERT_TRUE(MainQueue::shared().runUntil(
        [&] { return !scripts("shell.__result(").empty() && !scripts("shell.emitDocumentEvent").empty(); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(plugin->workerWasMain);
    EXPECT_EQ(scripts("shell.emitDocumentEvent"),
              std::vector<std::string>{R"(evaluateJavaScript shell.emitDocumentEvent("worked", {"done":true});)"});
    EXPECT_EQ(scripts("shell.__result("),
              std::vector<std::string>{R"(evaluateJavaScript shell.__result("cb.t.1", 1, "from a worker");)"});
}
