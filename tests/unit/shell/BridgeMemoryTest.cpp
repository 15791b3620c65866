// What the bridge keeps per call is bounded: many calls, some with huge
// names, some never answered, leave the heap about where it was.

#include "support/ShellFixture.hpp"

#include "platform/shell/Plugin.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellCommandDelegate.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include "support/AddressSanitizer.hpp"

#include <cstddef>

#if LOOPVIEW_TEST_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer runtime's count
#else
#include <malloc.h>
#endif

using loopview::Call;

namespace {

// The bytes held at this moment, not a peak, so a later reading can be compared with an earlier
// one.
std::size_t heapInUse() {
#if LOOPVIEW_TEST_ASAN
    // AddressSanitizer replaces malloc with its own allocator, so the C library's figures would
    // not show the test's blocks.
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    // Blocks that malloc takes straight from mmap are counted in hblkhd and not in uordblks;
    // without the sum, a kept 1 MB string could go unseen.
    return info.uordblks + info.hblkhd;
#endif
}

// Answers "echo" at once and never answers "silent".
class QuietPlugin : public loopview::Plugin {
public:
    const ActionTable& actions() const override {
        static const ActionTable table{action("echo", &QuietPlugin::echo), action("silent", &QuietPlugin::silent)};
        return table;
    }

private:
    void echo(const Call& c) { c.resolve(); }
    void silent(const Call&) {}
};

// Runs every script at once and keeps nothing of it, so only the bridge's
// own keeping shows on the heap.
class ForgetfulEngine : public platform::web::WebEngine {
public:
    void loadRequest(const platform::web::URLRequest&) override {}
    void loadHTMLString(const std::string&, const std::optional<platform::Url>&) override {}
    void evaluateJavaScript(const std::string&, platform::web::EvaluationCompletion completion) override {
        ++evaluated;
        // Completing before the return, with a null value and no error, leaves no script pending
        // in the engine.
        if (completion) completion(boost::json::value(), std::nullopt);
    }
    void stopLoading() override {}
    void addUserScriptAtDocumentStart(const std::string&) override {}
    void addScriptMessageHandler(const std::string&) override {}
    const char* engineName() const override { return "forgetful"; }
    // Static because the factory hands the engine to the web view and the test holds no pointer to
    // it.
    static inline std::size_t evaluated = 0;
};

// The parts are joined without escaping, so ids and names must hold no quotes or backslashes.
std::string message(const std::string& id, const std::string& service, const std::string& action) {
    return R"({"callbackId":")" + id + R"(","service":")" + service + R"(","action":")" + action + R"(","args":[]})";
}

} // namespace

TEST_F(ShellFixture, BridgeKeepsABoundedAmountPerCall) {
    writeConfig(R"({"plugins": {"Quiet": "QuietPlugin"}, "allowNavigation": ["http://localhost:*"]})");
    platform::shell::PluginRegistry::shared().registerClass<QuietPlugin>("QuietPlugin");
    platform::web::WebEngine::setFactory([](platform::web::WebView&) { return std::make_unique<ForgetfulEngine>(); });
    auto controller = std::make_shared<platform::shell::ShellViewController>(bundle.path());
    controller->setStartPage("http://localhost:64000/");
    controller->view();
    auto view = controller->webView();
    view->engineDidCommit(platform::Url::urlWithString("http://localhost:64000/"));
    auto channel = std::dynamic_pointer_cast<platform::shell::ShellCommandDelegate>(controller->commandDelegate());
    ASSERT_TRUE(channel);
    auto post = [&](const std::string& body) {
        view->engineDidReceiveScriptMessage({"shell", body, platform::Url::urlWithString("http://localhost:64000/"), true});
    };
    // One call ahead of the first reading gets first-use allocations out of the way; its log lines
    // and its answer are then cleared from the counts.
    post(message("warm", "Quiet", "echo"));
    capture.clear();
    ForgetfulEngine::evaluated = 0;

    const std::size_t before = heapInUse();
    // Allocated after the first reading and still alive at the second, so about 1 MiB of the 2 MiB
    // allowed below is this string itself.
    const std::string huge(1 << 20, 'x');
    // Keeping either the long id or the long service name would add about 300 MiB over these
    // rounds.
    for (int i = 0; i < 300; ++i) {
        post(message(huge + std::to_string(i), "Quiet", "echo"));   // ids as long as a 1 MB service name made them
        post(message("big." + std::to_string(i), huge, "echo"));
    }
    for (int i = 0; i < 20000; ++i) post(message("echo." + std::to_string(i), "Quiet", "echo"));
    for (int i = 0; i < 5000; ++i) post(message("silent." + std::to_string(i), "Quiet", "silent"));
    // Work still queued would be measured as kept, and so would the captured log lines.
    MainQueue::shared().drain();
    capture.clear();
    const std::size_t after = heapInUse();

    // 300 rounds of two posts give 600, so a call to a service that is not configured gets its
    // answer too.
    EXPECT_EQ(ForgetfulEngine::evaluated, 600u + 20000u);  // every call but the silent ones answered
    EXPECT_LE(channel->awaitingCount(), platform::shell::ShellCommandDelegate::kMaxAwaiting);
    // Adding to the first reading avoids an unsigned difference, which would wrap if the heap had
    // shrunk.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << "heap grew by " << (after - before) << " bytes";
}
