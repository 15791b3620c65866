/*
 * Drives the path of a plug-in call from a page's JSON message to the script that carries its
 * result back. Decoding and script building are checked directly; the rest runs through a
 * controller with a scriptable engine, where a test delivers a message and then reads the recorded
 * evaluations and log lines. A recording plug-in stands at the far end, and its static counters
 * show whether a refused message got that far. Results given on the delivering thread are recorded
 * at once, while those from another thread need the main queue drained first.
 */
#include "support/ShellFixture.hpp"

#include "platform/shell/Plugin.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellCommandDelegate.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include <stdexcept>
#include <thread>

using loopview::Call;
using platform::shell::CommandStatus;
using platform::shell::ScriptBridge;
using platform::web::ScriptableEngine;

namespace {

// Records what the shell gives it and answers in the ways a plug-in can.
class EchoPlugin : public loopview::Plugin {
public:
    // Counts constructions over all instances. Being static it outlives a test, so the fixture's
    // SetUp resets it together with the list of seen calls.
    static inline int made = 0;
    static inline std::vector<std::string> seen;  // "<service>.<action> <id> <first argument or absent>"

    EchoPlugin() { ++made; }
    void pluginInitialize() override { ++initialized; }
    // Maps action names to member functions in one table shared by all instances. A name that is
    // not in it, such as "nope", is answered by the shell with an error and reaches no method
    // here.
    const ActionTable& actions() const override {
        static const ActionTable table{action("echo", &EchoPlugin::echo), action("twice", &EchoPlugin::twice),
                                       action("fail", &EchoPlugin::fail), action("later", &EchoPlugin::later),
                                       action("throws", &EchoPlugin::throws), action("silent", &EchoPlugin::silent),
                                       action("caller", &EchoPlugin::caller)};
        return table;
    }
    // Kept per instance, unlike the static counter, so a test can tell that this very plug-in was
    // initialized exactly once.
    int initialized = 0;

private:
    // Tells three inputs apart: a string is echoed, any other value gives "non-text", and a
    // missing or null argument gives "absent", since argument() returns a null pointer for both.
    // Only this action adds to the seen list, so an empty list means that no echo call got
    // through.
    void echo(const Call& c) {
        const auto* first = c.argument(0);
        std::string text = first ? (first->is_string() ? std::string(first->get_string()) : "non-text") : "absent";
        seen.push_back(c.service() + "." + c.action() + " " + c.callbackId() + " " + text);
        c.resolve(text);
    }
    // Settles the same call twice on purpose; only "first" may reach the page.
    void twice(const Call& c) {
        c.resolve("first");
        c.reject("second");
    }
    void fail(const Call& c) { c.reject("boom"); }
    // Answered by a copy of the call on another thread.
    void later(const Call& c) {
        // The lambda holds its own copy of the call. Joining means resolve() has already run when
        // the action returns, so a result that is still absent then is waiting in the main queue
        // and not on the thread.
        std::thread([c] { c.resolve(); }).join();
    }
    void throws(const Call&) { throw std::runtime_error("bad argument"); }
    // Returns without settling, which keeps the callback id in use. Tests use it to provoke the
    // refusal of a second call with the same id.
    void silent(const Call&) {}
    // Who called, as the shell says.
    void caller(const Call& c) {
        const auto& who = c.caller();
        c.resolve(boost::json::object{{"url", who.url}, {"mainFrame", who.mainFrame}, {"userActivation", who.userActivation}});
    }
};

// Pastes its parts in without escaping, so the names must not hold quotes or backslashes. The last
// parameter is raw JSON text, which lets a test pass arrays that are nested too deeply or hold bad
// escapes.
std::string body(const std::string& id, const std::string& service, const std::string& action,
                 const std::string& args = "[]") {
    return R"({"callbackId":")" + id + R"(","service":")" + service + R"(","action":")" + action +
           R"(","args":)" + args + "}";
}

// Gives the form in which the engine records an evaluated script, so expected results can be
// compared with recorded events as whole strings.
std::string resultCall(const std::string& script) { return "evaluateJavaScript " + script; }

} // namespace

TEST(ScriptBridgeDecode, AcceptsWellFormedCalls) {
    std::string problem;
    auto call = ScriptBridge::decode(body("Echo.t.1", "Echo", "echo", R"(["a",null,3])"), problem);
    ASSERT_TRUE(call) << problem;
    EXPECT_EQ(call->callbackId(), "Echo.t.1");
    EXPECT_EQ(call->service(), "Echo");
    EXPECT_EQ(call->action(), "echo");
    ASSERT_EQ(call->arguments().size(), 3u);

    ASSERT_TRUE(call->argument(0));
    EXPECT_EQ(call->argument(0)->as_string(), "a");
    EXPECT_EQ(call->argument(1), nullptr);  // null reads as absent
    EXPECT_TRUE(call->argument(2));
    EXPECT_EQ(call->argument(3), nullptr);  // past the end

    // A message without "args" is accepted and reads as an empty list. An "args" that is present
    // but not an array is refused, as the malformed cases below show.
    auto noArgs = ScriptBridge::decode(R"({"callbackId":"x","service":"s","action":"a"})", problem);
    ASSERT_TRUE(noArgs);
    EXPECT_TRUE(noArgs->arguments().empty());
}

TEST(ScriptBridgeDecode, RefusesMalformedMessages) {
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"("text")",
        R"({"service":"s","action":"a","args":[]})",
        R"({"callbackId":"","service":"s","action":"a"})",
        R"({"callbackId":7,"service":"s","action":"a"})",
        R"({"callbackId":"x","action":"a"})",
        R"({"callbackId":"x","service":"s","action":["a"]})",
        R"({"callbackId":"x","service":"s","action":"a","args":{"0":1}})",
        R"({"callbackId":"x","service":"s","action":"a","args":"[]"})",
    };
    // The problem text is declared anew in each round, so a message left by the previous case
    // cannot satisfy the check that a refusal explains itself.
    for (const char* text : bad) {
        std::string problem;
        EXPECT_FALSE(ScriptBridge::decode(text, problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
    }
}

TEST(ScriptBridgeResult, ScriptQuotesIdAndMessageAsJson) {
    EXPECT_EQ(ScriptBridge::resultScript("a.b.1", CommandStatus::OK, std::string("Action processed")),
              R"(shell.__result("a.b.1", 1, "Action processed");)");
    // An absent value is written as null, and the statuses appear as numbers: 1 for OK and 9 for
    // Error. The other expected scripts rely on the same two numbers.
    EXPECT_EQ(ScriptBridge::resultScript("x", CommandStatus::Error, std::nullopt), R"(shell.__result("x", 9, null);)");
    // The id and the value are written as JSON strings, so a quote inside them becomes a backslash
    // and a quote and cannot end the literal early. The line break turns into an escape, while the
    // closing script tag passes unchanged.
    EXPECT_EQ(ScriptBridge::resultScript("'\");alert(1)//", CommandStatus::OK, std::string("</script>\n\"")),
              R"(shell.__result("'\");alert(1)//", 1, "</script>\n\"");)");
}

// Sets up a controller whose main web view shows an allowed page, with the recording plug-in
// registered by its class name. Tests act as the engine through send() and read the outcome from
// results(), the log capture and the plug-in's static members.
class ScriptBridgeTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        EchoPlugin::made = 0;
        EchoPlugin::seen.clear();
        platform::shell::PluginRegistry::shared().registerClass<EchoPlugin>("EchoPlugin");
        controller = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        controller->setStartPage("http://localhost:64000/");
        controller->view();
        engine = ScriptableEngine::of(*controller->webView());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // engine pointer without checking it again.
        ASSERT_TRUE(engine);
        engine->injectNavigation("http://localhost:64000/");
        engine->finishLoad();
        // Loading the page leaves events and log lines of its own. Clearing both last means a test
        // can compare whole lists and see only what it caused.
        events.clear();
        capture.clear();
    }
    void TearDown() override {
        // The controller is released before the base fixture tears down what it was built on. The
        // engine pointer is not owned here and must not be used after this.
        controller.reset();
        ShellFixture::TearDown();
    }

    // As the engine reports it: the sending document's address when it sent.
    void send(const std::string& json, std::optional<std::string> frameURL = std::string("http://localhost:64000/"),
              bool mainFrame = true) {
        // The gesture flag is left at its default, which reads as false. The main queue is not
        // drained here, so a test that expects a queued result has to do that itself.
        engine->deliverScriptMessage("shell", json, std::move(frameURL), mainFrame);
    }
    // Keeps only evaluations that hand a result to the page, in the order they ran. Other scripts,
    // such as one evaluated by a plug-in, are left out.
    std::vector<std::string> results() const { return eventsStartingWith("evaluateJavaScript shell.__result("); }

    std::shared_ptr<platform::shell::ShellViewController> controller;
    ScriptableEngine* engine = nullptr;
};

TEST_F(ScriptBridgeTest, InjectsTheLayerAtDocumentStartWithItsHandler) {
    ASSERT_EQ(engine->userScripts().size(), 1u);
    // Two places may use the layer: the packaged www directory, as a file address with a closing
    // slash, and the start page. The script is compared as a whole, so the order of the two counts
    // as well.
    const std::string packaged = "file://" + (bundle / "www") + "/";
    EXPECT_EQ(engine->userScripts()[0], ScriptBridge::scriptSource({packaged, "http://localhost:64000/"}));
    auto calls = engine->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "addScriptMessageHandler shell"), calls.end());
    EXPECT_NE(engine->userScripts()[0].find("emitDocumentEvent: function (name, data)"), std::string::npos);
}

TEST_F(ScriptBridgeTest, RoutesToOnePluginPerServiceWithArgumentsAndOneResultEach) {
    send(body("Echo.t.1", "Echo", "echo", R"(["hello"])"));
    send(body("Echo.t.2", "Echo", "echo", R"([null])"));
    send(body("Echo.t.3", "Echo", "echo"));
    // The first call makes the plug-in and the next two reuse it. A null argument and a missing
    // one both reach it as absent.
    EXPECT_EQ(EchoPlugin::made, 1);
    EXPECT_EQ(EchoPlugin::seen, (std::vector<std::string>{"Echo.echo Echo.t.1 hello", "Echo.echo Echo.t.2 absent",
                                                          "Echo.echo Echo.t.3 absent"}));
    EXPECT_EQ(results(), (std::vector<std::string>{
                             resultCall(R"(shell.__result("Echo.t.1", 1, "hello");)"),
                             resultCall(R"(shell.__result("Echo.t.2", 1, "absent");)"),
                             resultCall(R"(shell.__result("Echo.t.3", 1, "absent");)"),
                         }));

    // Asking the controller for the service returns the instance that answered the calls, so the
    // checks below show that it was initialized once and is tied to this controller.
    auto plugin = std::dynamic_pointer_cast<EchoPlugin>(controller->pluginForService("Echo"));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->initialized, 1);
    EXPECT_EQ(platform::shell::viewControllerOf(*plugin), controller);
    // The plug-in's main web view is the controller's: it shows its page and evaluates there.
    auto mainView = plugin->mainWebView();
    ASSERT_TRUE(mainView);
    EXPECT_EQ(mainView->url(), controller->webView()->URL()->absoluteString());
    mainView->evaluateScript("1 + 1");
    EXPECT_EQ(engine->calls().back(), "evaluateJavaScript 1 + 1");
}

TEST_F(ScriptBridgeTest, ALaterResultForTheSameCallIsDropped) {
    send(body("Echo.t.1", "Echo", "twice"));
    // The first result closes the call, so the rejection that follows finds nothing waiting for it
    // and no second script is evaluated.
    EXPECT_EQ(results(), std::vector<std::string>{resultCall(R"(shell.__result("Echo.t.1", 1, "first");)")});
}

TEST_F(ScriptBridgeTest, ErrorResultsAndFailuresSettleWithAMessage) {
    send(body("a", "Echo", "fail"));
    send(body("b", "Echo", "nope"));
    send(body("c", "Unknown", "echo"));
    send(body("d", "Missing", "echo"));  // configured, class not registered
    send(body("e", "Echo", "throws"));
    send(body("f", "Echo", "silent"));   // no result: the call stays open
    // Six calls give five results, all with status 9. The plug-in's own rejection passes its text
    // on as it is, while an exception is caught and its message is set after the names of the
    // action and the service.
    EXPECT_EQ(results(), (std::vector<std::string>{
                             resultCall(R"(shell.__result("a", 9, "boom");)"),
                             resultCall(R"(shell.__result("b", 9, "The plug-in \"Echo\" has no action \"nope\".");)"),
                             resultCall(R"(shell.__result("c", 9, "No plug-in serves \"Unknown\". Add \"Unknown\": \"<plug-in class>\" to \"plugins\" in config.json to offer it.");)"),
                             resultCall(R"(shell.__result("d", 9, "No plug-in serves \"Missing\": its class \"NoSuchClass\" is not in this program (compile the plug-in's source into the app).");)"),
                             resultCall(R"(shell.__result("e", 9, "The action \"throws\" of \"Echo\" failed: bad argument");)"),
                         }));
}

TEST_F(ScriptBridgeTest, ACallToAServiceNobodyServesSaysWhatWouldServeIt) {
    struct Case {
        const char* name;
        std::string config;
        std::string expected;
    };
    // In the first case plug-ins answer to their class names, so "EchoPlugin" would be served but
    // "Echo" is not. The third has a trailing comma, which makes the configuration unreadable even
    // though it lists the service. Quotes are written escaped because the text is searched for
    // inside the evaluated script.
    const std::vector<Case> cases = {
        {"no plugins member", R"({"allowNavigation": ["http://localhost:*"]})",
         R"(No plug-in serves \"Echo\": without \"plugins\" in config.json plug-ins answer to their class names; add \"plugins\": {\"Echo\": \"EchoPlugin\"} to offer it.)"},
        {"listed elsewhere", R"({"plugins": {"Other": "EchoPlugin"}, "allowNavigation": ["http://localhost:*"]})",
         R"(No plug-in serves \"Echo\". Add \"Echo\": \"EchoPlugin\" to \"plugins\" in config.json to offer it.)"},
        {"does not parse", R"({"plugins": {"Echo": "EchoPlugin"},})",
         R"(No plug-in serves \"Echo\": without a readable config.json (one that does not parse is said at launch) plug-ins answer to their class names; its \"plugins\": {\"Echo\": \"EchoPlugin\"} offers it.)"},
    };
    for (const auto& c : cases) {
        // The configuration is written before the controller is made, and every case gets a new
        // controller, so no case sees the settings of the one before.
        writeConfig(c.config);
        auto other = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        other->setStartPage("http://localhost:64000/");
        other->view();
        auto* page = ScriptableEngine::of(*other->webView());
        ASSERT_TRUE(page) << c.name;
        page->injectNavigation("http://localhost:64000/");
        page->finishLoad();
        // All controllers record into the same event list. Clearing it after the page has loaded
        // leaves just the answer to the one call below.
        events.clear();
        page->deliverScriptMessage("shell", body("x", "Echo", "echo"), std::string("http://localhost:64000/"), true);
        MainQueue::shared().drain();
        const auto answers = results();
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_NE(answers[0].find(c.expected), std::string::npos) << c.name << ": " << answers[0];
    }
}

// config.json's permissions: an action it does not grant is refused before
// the plug-in is made, with the grant named; what it grants goes through.
TEST_F(ScriptBridgeTest, ActionsThePermissionsDoNotGrantAreRefusedWithTheGrantNamed) {
    // A denial wins over a grant: "Echo.*" covers both actions, yet fail is refused because it is
    // also listed under "deny", while echo goes through.
    writeConfig(R"({"plugins": {"Echo": "EchoPlugin"}, "allowNavigation": ["http://localhost:*"],
                    "permissions": {"allow": ["Echo.*"], "deny": ["Echo.fail"]}})");
    auto granted = std::make_shared<platform::shell::ShellViewController>(bundle.path());
    granted->setStartPage("http://localhost:64000/");
    granted->view();
    auto* page = ScriptableEngine::of(*granted->webView());
    ASSERT_TRUE(page);
    page->injectNavigation("http://localhost:64000/");
    page->finishLoad();
    events.clear();
    capture.clear();
    auto deliver = [&](const std::string& json) {
        page->deliverScriptMessage("shell", json, std::string("http://localhost:64000/"), true);
        MainQueue::shared().drain();
    };
    // The refused call has to come first. Once echo has been called the plug-in exists, and the
    // counter could no longer show that a refusal makes none.
    deliver(body("a", "Echo", "fail"));
    EXPECT_EQ(EchoPlugin::made, 0) << "a refused call makes no plug-in";
    deliver(body("b", "Echo", "echo", R"(["hi"])"));
    deliver(body("c", "Other", "echo"));
    EXPECT_EQ(results(), (std::vector<std::string>{
                             R"(evaluateJavaScript shell.__result("a", 9, "Not allowed: config.json's permissions do not grant Echo.fail (\"deny\" holds \"Echo.fail\").");)",
                             R"(evaluateJavaScript shell.__result("b", 1, "hi");)",
                             // A service nothing maps is said as such, not as a grant.
                             R"(evaluateJavaScript shell.__result("c", 9, "No plug-in serves \"Other\". Add \"Other\": \"<plug-in class>\" to \"plugins\" in config.json to offer it.");)",
                         }));
    // The refusal is reported twice, to the page as the call's error and in the system log, where
    // the action's name comes before the same sentence.
    EXPECT_TRUE(systemLogHas("Refused Echo.fail: Not allowed: config.json's permissions do not grant Echo.fail "
                             "(\"deny\" holds \"Echo.fail\")."))
        << testing::PrintToString(capture.systemLines());
}

TEST_F(ScriptBridgeTest, TheCallCarriesTheDocumentThatMadeItAndItsGesture) {
    // The last argument marks a user gesture. The second message omits it and reports false, and
    // both answers give the full address of the sending document, path included, not just its
    // origin.
    engine->deliverScriptMessage("shell", body("a", "Echo", "caller"), std::string("http://localhost:64000/app"), true,
                                 true);
    engine->deliverScriptMessage("shell", body("b", "Echo", "caller"), std::string("http://localhost:64000/frame"), false);
    MainQueue::shared().drain();
    EXPECT_EQ(results(), (std::vector<std::string>{
                             R"(evaluateJavaScript shell.__result("a", 1, {"url":"http://localhost:64000/app","mainFrame":true,"userActivation":true});)",
                             R"(evaluateJavaScript shell.__result("b", 1, {"url":"http://localhost:64000/frame","mainFrame":false,"userActivation":false});)",
                         }));
}

TEST_F(ScriptBridgeTest, ResultsFromOtherThreadsArriveThroughTheMainQueue) {
    send(body("later.1", "Echo", "later"));
    // The worker thread has already finished, so an empty list here shows that its result was
    // queued. Draining the queue delivers it, with null as the value because resolve() was given
    // none.
    EXPECT_TRUE(results().empty());
    MainQueue::shared().drain();
    EXPECT_EQ(results(), std::vector<std::string>{resultCall(R"(shell.__result("later.1", 1, null);)")});
}

TEST_F(ScriptBridgeTest, MalformedMessagesGetOneLineAndNoCall) {
    send("{oops");
    send(R"({"callbackId":"x","service":"Echo"})");
    EXPECT_EQ(EchoPlugin::made, 0);
    // Only the one with a callback id can be answered.
    EXPECT_EQ(results(), std::vector<std::string>{resultCall(
                             R"(shell.__result("x", 9, "Malformed call: \"action\" is missing or not a non-empty string");)")});
    auto lines = capture.systemLines();
    // Each message is logged once. The first cannot be parsed and yields no callback id, so it
    // gets a line but no answer; the second gets both.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], R"(Refused a malformed script message: "action" is missing or not a non-empty string)");
}

// A page can send these as fast as it likes: each goes out as a repeatable
// line of its own kind, which the real outlets hold back after a few.
TEST_F(ScriptBridgeTest, EveryRefusalAPageCanRepeatIsHeldBackByItsKind) {
    // Holds this id open so that the later echo call with the same id is refused as a duplicate.
    send(body("busy", "Echo", "silent"));  // stays open
    capture.clear();
    send("{oops");
    send(body("b", "Echo", "nope"));
    send(body("c", "Unknown", "echo"));
    send(body("busy", "Echo", "echo"));
    send(body("f", "Echo", "echo"), std::string("https://ads.example.com/frame.html"), false);
    // From here the view shows a page that is not allowed. The last message still names a
    // permitted document as its sender, so it is the view's own address that gets it refused,
    // under "bridge: origin" and not "bridge: document".
    engine->injectNavigation(std::string("https://example.com/"));  // cancelled by the policy; commit by hand
    controller->webView()->engineDidCommit(platform::Url::urlWithString("https://example.com/"));
    send(body("o", "Echo", "echo"));

    std::vector<std::string> kinds;
    // A repeatable line is recorded as its kind, then " | ", then the text. Cutting at the
    // separator leaves the kind, for example "bridge: malformed".
    for (const auto& line : capture.repeatedLines()) kinds.push_back(line.substr(0, line.find(" | ")));
    EXPECT_EQ(kinds, (std::vector<std::string>{"bridge: malformed", "bridge: no action", "bridge: no plug-in",
                                               "bridge: callback id in use", "bridge: document",
                                               "navigation refused", "bridge: origin"}));
    // Equal counts show that no refusal was also logged by a way that is not held back by kind.
    EXPECT_EQ(capture.repeatedLines().size(), capture.systemLines().size())
        << testing::PrintToString(capture.systemLines());
}

TEST_F(ScriptBridgeTest, RefusesPagesOfOriginsThatAreNotAllowed) {
    // The addresses come close to the permitted one without matching: a longer host name, another
    // scheme, another port, the numeric loopback host, and the permitted address placed in a
    // query. A comparison by prefix or substring would let some of them through.
    for (const char* page : {"http://localhost.evil.com:64000/", "https://localhost:64000/", "about:blank",
                             "http://localhost:8080/", "http://127.0.0.1:64000/",
                             "http://evil.com/?http://localhost:64000/"}) {
        engine->injectNavigation(std::string(page));  // cancelled by the policy; commit by hand
        controller->webView()->engineDidCommit(platform::Url::urlWithString(page));
        // The cancelled navigation logs a line too, so the capture is cleared after it and the
        // count below covers the message alone.
        capture.clear();
        send(body("x", "Echo", "echo"));  // even from a document of ours: the answer would reach that page
        EXPECT_EQ(EchoPlugin::made, 0) << page;
        EXPECT_EQ(capture.systemLines().size(), 1u) << page;
    }
    // Nothing is evaluated while such a page is showing, not even an error, because the script
    // would run in that page.
    EXPECT_TRUE(results().empty());
}

TEST_F(ScriptBridgeTest, SubFramesNeedAnAllowedOriginOfTheirOwn) {
    send(body("x", "Echo", "echo"), std::string("https://ads.example.com/frame.html"), false);
    send(body("y", "Echo", "echo"), std::nullopt, false);
    EXPECT_EQ(EchoPlugin::made, 0);
    EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{
                                         "Refused a script message from a frame at https://ads.example.com/frame.html.",
                                         "Refused a script message from a frame at (null).",
                                     }));
    // The path does not matter for a frame, only its origin: another document at the start page's
    // origin is served.
    send(body("z", "Echo", "echo"), std::string("http://localhost:64000/inner.html"), false);
    EXPECT_EQ(EchoPlugin::seen, std::vector<std::string>{"Echo.echo z absent"});
}

// More documents than the bridge keeps answers for, asked twice in turn:
// each keeps its own answer.
TEST_F(ScriptBridgeTest, ManyDocumentsEachKeepTheirOwnAnswer) {
    std::size_t refusals = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i) {
            const auto n = std::to_string(round) + "." + std::to_string(i);
            send(body("ours." + n, "Echo", "echo"), "http://localhost:64000/frame" + std::to_string(i) + ".html", false);
            // The port's last digit runs from 1 to 9 and never hits 0, the permitted port. For i =
            // 9 it is 9 % 9 + 1 = 1 again, so each round has ten permitted addresses and nine
            // different refused ones.
            send(body("theirs." + n, "Echo", "echo"), "http://localhost:6400" + std::to_string(i % 9 + 1) + "/", false);
            ++refusals;
        }
    }
    // Two rounds of ten give 20 calls served and 20 refused. An answer kept for one document but
    // applied to another would shift one of the two counts.
    EXPECT_EQ(EchoPlugin::seen.size(), 20u);
    EXPECT_EQ(capture.systemLines().size(), refusals);
}

TEST_F(ScriptBridgeTest, OtherWebViewsGetNoNativeAccess) {
    // A second web view, even on an allowed origin and wired to the same bridge by mistake.
    auto other = platform::web::WebView::create();
    auto* otherEngine = ScriptableEngine::of(*other);
    otherEngine->injectNavigation("http://localhost:64000/");
    otherEngine->deliverScriptMessage("shell", body("x", "Echo", "echo"), std::nullopt, true);  // no handler there
    auto bridge = std::make_shared<ScriptBridge>(
        controller, ScriptBridge::Settings{controller->resourceDirectory(), controller->resolvedStartPageURL(),
                                           controller->configuration(), controller->commandDelegate()});
    // Installing adds the handler this view lacked, so the next message does reach a bridge. The
    // sender's address is absent as well, yet the log names the web view, which shows that the
    // view is checked before the document.
    bridge->install(*other);
    otherEngine->deliverScriptMessage("shell", body("y", "Echo", "echo"), std::nullopt, true);
    EXPECT_EQ(EchoPlugin::made, 0);
    EXPECT_EQ(capture.systemLines(),
              std::vector<std::string>{"Refused a script message: it does not come from the main web view."});
}

TEST_F(ScriptBridgeTest, EachMessageIsJudgedByTheDocumentThatSentIt) {
    // Sent by a page of another port on its way out, read once the view shows ours.
    send(body("NativeApi.a.1", "Echo", "echo"), std::string("http://localhost:64001/"));
    send(body("NativeApi.a.2", "Echo", "echo"), std::string("http://localhost:64001/"), false);
    send(body("NativeApi.a.3", "Echo", "echo"), std::nullopt);  // an engine that cannot say who sent it
    EXPECT_EQ(EchoPlugin::made, 0);
    // The view shows a permitted page throughout, so only the reported sender can cause these
    // refusals. The main-frame flag picks the word "page" or "frame", and an absent address is
    // logged as (null).
    EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{
                                         "Refused a script message from a page at http://localhost:64001/.",
                                         "Refused a script message from a frame at http://localhost:64001/.",
                                         "Refused a script message from a page at (null).",
                                     }));
}

TEST_F(ScriptBridgeTest, EveryCallNotHandedToAPluginIsAnsweredOnce) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // One byte over the limit, the shortest name that has to be refused; the expected message
    // gives the limit as 256.
    const std::string longName(ScriptBridge::kMaxNameBytes + 1, 's');
    const std::string refused = "Refused: this document may not call plug-ins.";
    send(body("held", "Echo", "silent"));  // waits for a result that never comes
    EchoPlugin::seen.clear();
    const std::string ours = "http://localhost:64000/";
    struct Case {
        std::string id, json, frame;
        bool mainFrame;
        std::string answer;  // empty: any message
    };
    // The deeply nested arguments and the lone surrogate are refused, yet the page still gets an
    // error under the right id, so its promise does not stay open. Their wording is left
    // unchecked.
    const std::vector<Case> cases{
        {"empty-service", body("empty-service", "", "echo"), ours, true,
         R"(Malformed call: \"service\" is missing or not a non-empty string)"},
        {"number-action", R"({"callbackId":"number-action","service":"Echo","action":7})", ours, true,
         R"(Malformed call: \"action\" is missing or not a non-empty string)"},
        {"long-service", body("long-service", longName, "echo"), ours, true,
         R"(Malformed call: \"service\" is longer than 256 bytes)"},
        {"deep", body("deep", "Echo", "echo", "[" + deep + "]"), ours, true, ""},
        {"surrogate", body("surrogate", "Echo", "echo", R"(["\ud800"])"), ours, true, ""},
        {"frame", body("frame", "Echo", "echo"), "https://ads.example.com/", false, refused},
        {"srcdoc", body("srcdoc", "Echo", "echo"), "about:srcdoc", false, refused},
        {"held", body("held", "Echo", "echo"), ours, true,
         "Refused: the callback id is in use by a call still waiting for its result."},
        {"no-service", body("no-service", "Nope", "echo"), ours, true,
         R"(No plug-in serves \"Nope\". Add \"Nope\": \"<plug-in class>\" to \"plugins\" in config.json to offer it.)"},
    };
    for (const auto& c : cases) {
        // Counting before and after each message shows that it drew exactly one answer, neither
        // none nor two.
        const auto before = results().size();
        send(c.json, c.frame, c.mainFrame);
        MainQueue::shared().drain();
        auto now = results();
        ASSERT_EQ(now.size(), before + 1) << c.id;
        const std::string prefix = resultCall("shell.__result(\"" + c.id + "\", 9, \"");
        EXPECT_TRUE(now.back().starts_with(prefix)) << now.back();
        if (!c.answer.empty()) {
            // Compares the whole script, so nothing may follow the expected message. The answers
            // are therefore written with their quotes already escaped.
            EXPECT_EQ(now.back(), prefix + c.answer + "\");") << c.id;
        }
    }
    // The held call has already made the plug-in, so the construction counter cannot be used here.
    // The seen list can, because every echo that gets through adds to it.
    EXPECT_TRUE(EchoPlugin::seen.empty());
    // A result the plug-in sends later for a refused id reaches nobody.
    controller->commandDelegate()->send("frame", loopview::Answer::Resolve, nullptr);
    // A refused id is not registered as an open call, so the late result is dropped. The total
    // stays at one answer per case, and the held call that began the test has added none.
    EXPECT_EQ(results().size(), cases.size());
}
