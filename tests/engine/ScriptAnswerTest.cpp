// Answers to a page's script messages, and document events, as the GTK
// engine carries them to the page: in the reply of a message the top
// document keeps waiting, in order, many to a batch when they come faster
// than the page takes them, without giving the page a user gesture, and only
// to one of the view's own pages.

#include "engine/EngineFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What every document records of the answers it is handed, in batches or
// evaluated one by one.
constexpr const char* kRecorder = R"JS(
window.answers = []; window.batches = 0; window.activeAtAnswer = [];
window.shell = { __result: (...answer) => window.answers.push(answer),
                 emitDocumentEvent: (name, detail) => window.answers.push([0, 0, name + detail.n]) };
document.addEventListener('loopview:answers', (event) => {
  window.batches++;
  window.activeAtAnswer.push(navigator.userActivation ? navigator.userActivation.isActive : null);
  for (const answer of JSON.parse(event.detail))
    answer[0] === null ? window.shell.emitDocumentEvent(answer[1], answer[2]) : window.answers.push(answer);
});
)JS";

class ScriptAnswerTest : public engine::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        view_->setScriptMessagePages({server_.url("/app")});
        view_->addUserScriptAtDocumentStart(kRecorder);
        view_->addScriptMessageHandler("probe", [this](const platform::web::ScriptMessage& message) {
            received_.push_back(message.bodyJson);
            if (!answerAtOnce_) return;
            if (message.bodyJson == "\"big\"") return answer("\"" + std::string(200 * 1024, 'x') + "\"");
            // A document event, as a plug-in fires one, between answers.
            if (message.bodyJson == "\"event\"")
                view_->sendToPage(platform::web::PageCall::DocumentEvent, "fired", "\"fired\", {\"n\": 1}");
            answer(message.bodyJson);
        });
    }
    void answer(const std::string& value) { view_->sendToPage(platform::web::PageCall::Answer, "id", "\"id\", 1, " + value); }
    int number(const std::string& script) { return std::stoi("0" + evaluate(script)); }

    engine::ScriptedServer server_{[](const engine::SeenRequest&, int) {
        return engine::answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store", "<p>page</p>");
    }};
    std::vector<std::string> received_;
    bool answerAtOnce_ = true;
};

TEST_F(ScriptAnswerTest, ManyAnswersArriveInOrderAndInBatches) {
    load(server_.url("/app"));
    constexpr int kCalls = 1000;
    evaluate("for (let i = 0; i < " + std::to_string(kCalls) +
             "; i++) window.webkit.messageHandlers.probe.postMessage(i); 0");
    ASSERT_TRUE(runUntil([&] { return number("window.answers.length") == kCalls; }, 20s))
        << number("window.answers.length") << " of " << kCalls;
    EXPECT_EQ(evaluate("window.answers.every((answer, i) => answer[0] === 'id' && answer[1] === 1 && answer[2] === i)"),
              "true");
    // Evaluated one by one they would be 1000; sent as they come, they
    // gather while the page is busy.
    EXPECT_LT(number("window.batches"), kCalls / 10);
}

TEST_F(ScriptAnswerTest, NoAnswerOvertakesAnotherOrAnEventBeforeIt) {
    load(server_.url("/app"));
    const std::string sent = "a,b,big,c,big,big,d,event,e,big,f,event,g,h";
    evaluate("'" + sent + "'.split(',').forEach((m) => window.webkit.messageHandlers.probe.postMessage(m)); 0");
    ASSERT_TRUE(runUntil([&] { return number("window.answers.length") == 16; }, 20s));
    EXPECT_EQ(evaluate("window.answers.map((a) => a[2].length > 1000 ? 'big' : a[2]).join()"),
              "\"a,b,big,c,big,big,d,fired1,event,e,big,f,fired1,event,g,h\"");
}

TEST_F(ScriptAnswerTest, AnAnswerGivesThePageNoUserGesture) {
    load(server_.url("/app"));
    if (evaluate("typeof navigator.userActivation") != "\"object\"") GTEST_SKIP() << "no navigator.userActivation";
    // An evaluated script counts as a gesture for a few seconds: the page
    // sends once that is over, and nothing is evaluated until it has its answer.
    evaluate("setTimeout(() => window.webkit.messageHandlers.probe.postMessage(1), 6000); 0");
    ASSERT_TRUE(runUntil([&] { return received_.size() == 1; }, 15s));
    runUntil([] { return false; }, 1s);
    EXPECT_EQ(evaluate("window.activeAtAnswer"), "[false]");
    // What an evaluated answer would have given it.
    EXPECT_EQ(evaluate("navigator.userActivation.isActive"), "true");
}

TEST_F(ScriptAnswerTest, AnAnswerForALeftPageNeverReachesTheNextOne) {
    load(server_.url("/app"));
    answerAtOnce_ = false;
    evaluate("window.webkit.messageHandlers.probe.postMessage(1); 0");
    ASSERT_TRUE(runUntil([&] { return received_.size() == 1; }, 10s));
    // A page that is not one of the view's: it would take the answer if it came.
    load(server_.url("/other"));
    evaluate("window.shell = { __result: (...answer) => window.answers.push(answer) }; 0");
    answer("\"the first page's\"");
    runUntil([] { return false; }, 500ms);
    EXPECT_EQ(evaluate("window.answers.length"), "0");
    EXPECT_EQ(number("window.batches"), 0);

    // The next of the view's pages gets its own answers, and those only.
    load(server_.url("/app?again"));
    answer("\"the second page's\"");
    ASSERT_TRUE(runUntil([&] { return number("window.answers.length") == 1; }, 10s));
    EXPECT_EQ(evaluate("window.answers[0][2]"), "\"the second page's\"");
}

} // namespace
