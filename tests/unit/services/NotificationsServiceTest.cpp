// The Notifications service over a model backend: what reaches the desktop,
// what the page hears back, and the clicks that are not the page's.

#include "unit/services/ServicesFixture.hpp"

#include "platform/services/notifications/NotificationBackend.hpp"
#include "platform/services/notifications/NotificationsService.hpp"

namespace {

using platform::services::NotificationBackend;
using platform::services::NotificationContent;
using platform::services::NotificationsService;

// The desktop as the test plays it: keeps what it was shown, clicks on request.
class ModelBackend : public NotificationBackend {
public:
    // A refusal is passed on through the callback and nothing is recorded, so "shown" holds only
    // what the desktop took. An accepted notification is remembered before done() runs, so it is
    // already known when the page gets its answer.
    void show(const NotificationContent& content, Shown done) override {
        if (refusal) {
            done(platform::Error("test", 1, *refusal));
            return;
        }
        shown.push_back(content);
        remember(content);
        done(std::nullopt);
    }
    // forget() undoes remember(): after it, a click on this id no longer reaches the page.
    void withdraw(const std::string& id) override {
        withdrawn.push_back(id);
        forget(id);
    }
    // Plays the user's click; an empty action means the notification itself and not one of its
    // buttons.
    void click(const std::string& id, const std::string& action) { reportActivation(id, action); }

    // A record of what was accepted, which withdraw() does not shorten.
    std::vector<NotificationContent> shown;
    std::vector<std::string> withdrawn;
    // While set, every show() fails with this text, until a test clears it again.
    std::optional<std::string> refusal;
};

class NotificationsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        auto owned = std::make_unique<ModelBackend>();
        // The raw pointer is taken before ownership moves into install(). It is valid until
        // TearDown installs null in its place.
        backend = owned.get();
        NotificationBackend::install(std::move(owned));
        // Counts the requests to bring the window forward. The function captures this fixture, so
        // TearDown has to clear it before the fixture is destroyed.
        NotificationBackend::setPresenter([this](const std::string&) { ++presented; });
        service = make<NotificationsService>();
    }
    void TearDown() override {
        NotificationBackend::install(nullptr);
        NotificationBackend::setPresenter({});
        ServicesTest::TearDown();
    }
    // The page hears of a click as a document event sent by script, so clicks are found by the
    // start of that script among the recorded events.
    std::vector<std::string> clicks() const {
        return eventsStartingWith("evaluateJavaScript shell.emitDocumentEvent(\"notificationclick\"");
    }

    ModelBackend* backend = nullptr;
    std::shared_ptr<NotificationsService> service;
    int presented = 0;
};

TEST_F(NotificationsTest, ShowHandsTheCheckedNotificationOverAndAnswersItsId) {
    call(*service, "show", R"([{"id": "build-7", "title": "Build done", "body": "green",
                               "actions": [{"id": "open", "label": "Open"}]}])");
    EXPECT_EQ(last().status, platform::shell::CommandStatus::OK);
    // Values are JSON text, so the id comes with its quotes; the prefix check on the generated id
    // below includes the opening quote for the same reason.
    EXPECT_EQ(last().value, "\"build-7\"");
    call(*service, "show", R"([{"title": "No id"}])");
    const std::string generated = last().value;
    EXPECT_EQ(generated.rfind("\"notification-", 0), 0u) << generated;
    call(*service, "show", R"([{"title": "Another"}])");
    EXPECT_NE(last().value, generated) << "each made id is new";
    // Stops the test if fewer arrived, as the next line reads the first element.
    ASSERT_EQ(backend->shown.size(), 3u);
    EXPECT_EQ(backend->shown[0].buttons.size(), 1u);

    call(*service, "show", R"([{"title": ""}])");
    EXPECT_EQ(last().status, platform::shell::CommandStatus::Error);
    // The decoder's own message reaches the page unchanged, and the count of three further down
    // shows that the backend was not asked to show it.
    EXPECT_EQ(last().value, "\"The notification needs a title.\"");
    backend->refusal = "The desktop's notification service did not take it: no server";
    call(*service, "show", R"([{"title": "Hi"}])");
    EXPECT_EQ(last().value, "\"The desktop's notification service did not take it: no server\"");
    EXPECT_EQ(backend->shown.size(), 3u) << "what was refused never reached the desktop";

    call(*service, "withdraw", R"(["build-7"])");
    EXPECT_EQ(last().status, platform::shell::CommandStatus::OK);
    EXPECT_EQ(backend->withdrawn, (std::vector<std::string>{"build-7"}));
    // Withdrawing applies the rule for ids too: the dot makes "a.b" invalid.
    call(*service, "withdraw", R"(["a.b"])");
    EXPECT_EQ(last().status, platform::shell::CommandStatus::Error);
}

TEST_F(NotificationsTest, OnlyClicksOnShownNotificationsAndTheirButtonsReachThePage) {
    call(*service, "show", R"([{"id": "n1", "title": "T", "actions": [{"id": "open", "label": "Open"}]}])");
    // Drops what setting up the notification recorded, so that only the clicks count.
    events.clear();
    struct Click {
        const char* id;
        const char* action;
        bool heard;
    };
    // For "n1" only its button "open" and the empty action count. "delete" fails although the
    // notification is known, so the action is checked as well as the id.
    const Click cases[] = {
        {"n1", "open", true},     // a button
        {"n1", "", true},         // the notification itself
        {"n1", "delete", false},  // no button of it
        {"n9", "", false},        // not shown by this run
    };
    for (const auto& c : cases) {
        events.clear();
        // The counter is never reset, so each round compares it with its value before the click.
        const int before = presented;
        backend->click(c.id, c.action);
        // The event goes out through the main queue; without draining it the checks would run too
        // early, and the cases expecting silence would pass for the wrong reason.
        MainQueue::shared().drain();
        EXPECT_EQ(clicks().size(), c.heard ? 1u : 0u) << c.id << " " << c.action;
        EXPECT_EQ(presented - before, c.heard ? 1 : 0) << "the window comes forward with a click that counts";
    }
    events.clear();
    backend->click("n1", "open");
    MainQueue::shared().drain();
    ASSERT_EQ(clicks().size(), 1u);
    // Clicked once more to look at the content: the page gets both the id and the action, so it
    // can tell which button was pressed.
    EXPECT_NE(clicks()[0].find(R"({"id":"n1","action":"open"})"), std::string::npos) << clicks()[0];

    call(*service, "withdraw", R"(["n1"])");
    events.clear();
    // The same click on the notification itself was heard before the withdrawal, so the silence
    // now comes from the withdrawal alone.
    backend->click("n1", "");
    MainQueue::shared().drain();
    EXPECT_TRUE(clicks().empty()) << "a withdrawn notification answers nothing";
}

} // namespace
