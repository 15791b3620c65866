// Preferences and Window as a page calls them: through their action tables,
// answered on the call's channel.

#include "unit/services/ServicesFixture.hpp"

#include "platform/services/preferences/PreferencesService.hpp"
#include "platform/services/window/WindowService.hpp"
#include "platform/ui/DesktopWindow.hpp"
#include "unit/foundation/TempDir.hpp"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using platform::services::PreferencesService;
using platform::services::WindowService;
using platform::shell::CommandStatus;

// Sends the service's configuration to a temporary folder through XDG_CONFIG_HOME. The tests make
// their service in the test body, after SetUp has changed the variable, so it does not touch the
// real preferences.
class PreferencesServiceTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Copied into a string because setenv may invalidate the pointer. saved stays empty when
        // the variable was not set, and TearDown then unsets it again instead of leaving an empty
        // value.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
        setenv("XDG_CONFIG_HOME", (std::filesystem::path(config.path()) / "config").c_str(), 1);
    }
    void TearDown() override {
        if (saved) setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        ServicesTest::TearDown();
    }
    // A change answers from the writer's thread once it is on the disk.
    template <class T>
    Answer settled(T& plugin, const std::string& action, const std::string& args) {
        // The count of answers before the call serves both as a fresh callback id and as the mark
        // for noticing the new one. That works for one call at a time; a late answer to an earlier
        // call would be taken for this one's.
        const std::size_t before = answered();
        call(plugin, action, args, "c" + std::to_string(before));
        // Waits up to 2000 x 5 ms, about 10 seconds, and drains the main queue on this thread so
        // that work posted there gets to run. A call that has already answered skips the loop.
        for (int i = 0; i < 2000 && answered() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            MainQueue::shared().drain();
        }
        EXPECT_GT(answered(), before) << action << " " << args << " was never answered";
        // After a timeout the failure is already recorded, and an empty answer keeps an older one
        // from being read as the result.
        return answered() > before ? last() : Answer{};
    }
    // The one preferences file of the test's app, wherever its id puts it.
    std::vector<std::filesystem::path> files() const {
        // With the error code a folder that is missing or unreadable ends the search without
        // throwing, and the caller sees fewer files.
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(config.path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "preferences.json") found.push_back(it->path());
        return found;
    }

    TempDir config;
    std::optional<std::string> saved;
};

TEST_F(PreferencesServiceTest, EveryActionAnswersAndTheNextRunReadsWhatWasSet) {
    {
        auto prefs = make<PreferencesService>();
        struct Step {
            const char* action;
            const char* args;
            const char* value;  // JSON of the answer
        };
        // The steps build on one another and must keep their order: "count" is set, listed,
        // removed with true, then removed again with false. get falls back to its second argument,
        // or to null without one.
        const Step steps[] = {
            {"get", R"(["theme"])", "null"},
            {"get", R"(["theme", "light"])", R"("light")"},
            {"set", R"(["theme", {"mode": "dark", "size": 14}])", "null"},
            {"set", R"(["count", 3])", "null"},
            {"get", R"(["theme", "light"])", R"({"mode":"dark","size":14})"},
            {"keys", "[]", R"(["theme","count"])"},
            {"remove", R"(["count"])", "true"},
            {"remove", R"(["count"])", "false"},
            {"set", R"(["list", [1, "two", false]])", "null"},
        };
        for (const auto& step : steps) {
            const auto answer = settled(*prefs, step.action, step.args);
            EXPECT_EQ(answer.status, CommandStatus::OK) << step.action << " " << step.args << ": " << answer.value;
            // The answer is compared as compact JSON text, so the expected value has no spaces
            // even where the arguments do.
            EXPECT_EQ(answer.value, step.value) << step.action << " " << step.args;
        }
    }
    ASSERT_EQ(files().size(), 1u);
    // The first service is gone by now, so a second one can know the values just from the file.
    // "count" was removed and "list" set last, which gives the order below.
    auto next = make<PreferencesService>();
    EXPECT_EQ(settled(*next, "keys", "[]").value, R"(["theme","list"])");
    EXPECT_EQ(settled(*next, "get", R"(["list"])").value, R"([1,"two",false])");
    EXPECT_EQ(settled(*next, "clear", "[]").status, CommandStatus::OK);
    EXPECT_EQ(settled(*next, "keys", "[]").value, "[]");
}

TEST_F(PreferencesServiceTest, AWrongCallIsRejectedWithItsReasonAndChangesNothing) {
    auto prefs = make<PreferencesService>();
    // One accepted value, so that the end of the test can show that the refusals neither removed
    // it nor added a key.
    ASSERT_EQ(settled(*prefs, "set", R"(["kept", 1])").status, CommandStatus::OK);
    const std::string longKey = std::string(257, 'k');
    const std::string huge = std::string(1 << 20, 'x');
    // A null value is refused in the same way as a missing one. In the last case {"kept":1,"k":""}
    // takes 17 bytes and the value 1048576, together the 1048593 of the message.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "The key is missing."},
        {"[5, 1]", "The key must be text."},
        {R"(["", 1])", "The key must not be empty."},
        {"[\"" + longKey + "\", 1]", "The key is longer than 256 bytes."},
        {R"(["k"])", "The value is missing (remove takes a key away)."},
        {R"(["k", null])", "The value is missing (remove takes a key away)."},
        {"[\"k\", \"" + huge + "\"]", "The preferences would take 1048593 bytes, more than the 1 MiB they may hold; "
                                      "nothing was changed."},
    };
    for (const auto& [args, message] : cases) {
        const auto answer = settled(*prefs, "set", args);
        EXPECT_EQ(answer.status, CommandStatus::Error) << args.substr(0, 40);
        // An error arrives as a JSON string, so the expected message is serialized, with its
        // quotes and escapes, before comparing. Just the start of the arguments is printed, as one
        // case is over a megabyte long.
        EXPECT_EQ(answer.value, boost::json::serialize(boost::json::value(message))) << args.substr(0, 40);
    }
    // Reading checks the key's length too, instead of answering null for a key that could not
    // exist.
    EXPECT_EQ(settled(*prefs, "get", "[\"" + longKey + "\"]").status, CommandStatus::Error);
    EXPECT_EQ(settled(*prefs, "keys", "[]").value, R"(["kept"])");
}

// The window model is one object shared by the process, so it is reset before and after each test
// to keep titles, full-screen state and close requests from leaking into the next.
class WindowServiceTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        platform::ui::DesktopWindow::shared().reset();
    }
    void TearDown() override {
        platform::ui::DesktopWindow::shared().reset();
        ServicesTest::TearDown();
    }
};

TEST_F(WindowServiceTest, TheHeadlessWindowKeepsTheTitleAndFullScreenAndHearsTheClose) {
    auto& model = platform::ui::DesktopWindow::shared();
    model.setDefaultTitle("Notes");
    auto service = make<WindowService>();
    // The \n is a JSON escape here, so the service receives a real line break, which the shown
    // title turns into a space.
    call(*service, "setTitle", R"(["Draft\nsecond line"])");
    EXPECT_EQ(last().status, CommandStatus::OK);
    EXPECT_EQ(model.shownTitle(), "Draft second line");  // one line
    call(*service, "setFullscreen", "[true]");
    EXPECT_EQ(last().value, "true");
    call(*service, "isFullscreen", "[]");
    EXPECT_EQ(last().value, "true");
    // Changes the model without going through the service; the next answer shows that isFullscreen
    // reports the window's present state, not the last one requested.
    model.windowChangedFullscreen(false);  // the user left it
    call(*service, "isFullscreen", "[]");
    EXPECT_EQ(last().value, "false");

    const std::vector<std::pair<std::string, std::string>> rejected = {
        {"setTitle", "[]"}, {"setTitle", "[3]"}, {"setTitle", "[\"" + std::string(1025, 't') + "\"]"},
        {"setFullscreen", "[]"}, {"setFullscreen", R"(["yes"])"},
    };
    for (const auto& [action, args] : rejected) {
        call(*service, action, args);
        EXPECT_EQ(last().status, CommandStatus::Error) << action << " " << args.substr(0, 20);
    }
    EXPECT_EQ(model.shownTitle(), "Draft second line");
    // Looks at the answer to the last row above, setFullscreen with "yes", so that row must stay
    // last.
    EXPECT_TRUE(last().value.find("true or false") != std::string::npos) << last().value;

    call(*service, "close", "[]");  // answered, then asked of the window
    EXPECT_EQ(last().status, CommandStatus::OK);
    // Only once the page has run what it was sent before: the answer's callbacks.
    EXPECT_EQ(model.closeRequests(), 0);
    // The scripts sent to the page stay pending in this engine until the test completes them,
    // which lets it decide when the page has run them.
    auto* engine = platform::web::ScriptableEngine::of(*shell->webView());
    ASSERT_TRUE(engine);
    // Two rounds are needed: after the first the close must still not have been asked for, and
    // after the second it must have been, exactly once.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(model.closeRequests(), 0);
        // The number is taken before completing anything, because finishing one script may send
        // another; a new one waits for the next round.
        const std::size_t sent = engine->evaluations().size();
        for (std::size_t i = 0; i < sent; ++i)
            if (!engine->evaluations()[i].done) engine->completeEvaluation(i);
    }
    EXPECT_EQ(model.closeRequests(), 1);
}

} // namespace
