// What show() takes of a page: the checks that keep a notification's ids
// usable as every desktop's action names and its texts bounded.

#include "platform/services/notifications/NotificationContent.hpp"

#include "platform/foundation/Json.hpp"

#include <gtest/gtest.h>

namespace {

using platform::services::decodeNotification;
using platform::services::NotificationButton;
using platform::services::NotificationContent;

// The text must be valid JSON, since the parse result is dereferenced without a check.
boost::json::value json(const std::string& text) { return *platform::parseJson(text, true); }

TEST(NotificationContent, ReadsEveryMemberAndMakesAnIdWhenNoneIsGiven) {
    auto full = json(R"({"id": "build-7", "title": "Build done", "body": "<b>All</b> green", "icon": "dialog-information",
                        "actions": [{"id": "open", "label": "Open"}, {"id": "re-run", "label": "Run again"}]})");
    // The second argument is the id to fall back on; here the page gave "build-7", so
    // "notification-1" must not appear in the result.
    auto content = decodeNotification(&full, "notification-1");
    ASSERT_TRUE(content) << content.error().localizedDescription();
    // The tags in the body come through unchanged, and the buttons keep the order of the actions
    // array.
    EXPECT_EQ(*content, (NotificationContent{"build-7", "Build done", "<b>All</b> green", "dialog-information",
                                             {NotificationButton{"open", "Open"}, NotificationButton{"re-run", "Run again"}}}));

    // A null body counts as one that was left out, and the missing icon likewise becomes an empty
    // string. An empty actions array is valid and gives no buttons.
    auto least = json(R"({"title": "Hi", "body": null, "actions": []})");
    content = decodeNotification(&least, "notification-2");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, (NotificationContent{"notification-2", "Hi", "", "", {}}));
}

TEST(NotificationContent, RefusesWhatADesktopCouldNotCarry) {
    // Pairs the page's argument as JSON text with the exact message expected for it.
    struct Case {
        std::string options;
        const char* rejection;
    };
    // One byte over each limit: 257 bytes of title against the 256 in the message, and 4097 of
    // body against 4096.
    const std::string longTitle(NotificationContent::kMaxTitle + 1, 't');
    const std::string longBody(NotificationContent::kMaxBody + 1, 'b');
    // Each row breaks one rule and is otherwise acceptable, so the message shows which check
    // fired. An empty id is refused and not replaced by the generated one, which is used only when
    // the id is absent. Sixty-five letters are all allowed characters, so that id gets the message
    // about length, while "a b" and "a.b" fail on their characters. "default" has valid characters
    // but is reserved, and an action without an id gets the same message as one with a bad id. The
    // icon "../x" fails on its slash, as dots are allowed.
    const Case cases[] = {
        {"null", "The notification must be an object with a title."},
        {R"("Hi")", "The notification must be an object with a title."},
        {R"({})", "The notification needs a title."},
        {R"({"title": ""})", "The notification needs a title."},
        {R"({"title": 5})", "The title must be text."},
        {R"({"title": ")" + longTitle + R"("})", "The title is longer than 256 bytes."},
        {R"({"title": "t", "body": ")" + longBody + R"("})", "The body is longer than 4096 bytes."},
        {R"({"title": "t", "body": ["x"]})", "The body must be text."},
        {R"({"title": "t", "id": "a b"})", "The id must be 1 to 64 letters, digits and \"-\"."},
        {R"({"title": "t", "id": "a.b"})", "The id must be 1 to 64 letters, digits and \"-\"."},
        {R"({"title": "t", "id": ""})", "The id must be 1 to 64 letters, digits and \"-\"."},
        {R"({"title": "t", "id": ")" + std::string(65, 'i') + R"("})", "The id is longer than 64 bytes."},
        {R"({"title": "t", "icon": "/etc/passwd"})",
         "The icon must be an icon name of the desktop's theme (letters, digits, \"-\", \"_\" and \".\")."},
        {R"({"title": "t", "icon": "../x"})",
         "The icon must be an icon name of the desktop's theme (letters, digits, \"-\", \"_\" and \".\")."},
        {R"({"title": "t", "actions": {"id": "a"}})", "The actions must be an array of {id, label}."},
        {R"({"title": "t", "actions": ["a"]})", "The actions must be an array of {id, label}."},
        {R"({"title": "t", "actions": [{"id": "a", "label": "A"}, {"id": "b", "label": "B"}, {"id": "c", "label": "C"},
                                      {"id": "d", "label": "D"}]})",
         "A notification has at most 3 actions."},
        {R"({"title": "t", "actions": [{"label": "A"}]})",
         "An action's id must be 1 to 64 letters, digits and \"-\", and not \"default\"."},
        {R"({"title": "t", "actions": [{"id": "default", "label": "A"}]})",
         "An action's id must be 1 to 64 letters, digits and \"-\", and not \"default\"."},
        {R"({"title": "t", "actions": [{"id": "a.b", "label": "A"}]})",
         "An action's id must be 1 to 64 letters, digits and \"-\", and not \"default\"."},
        {R"({"title": "t", "actions": [{"id": "a", "label": ""}]})", "An action needs a label."},
        {R"({"title": "t", "actions": [{"id": "a", "label": ")" + std::string(65, 'l') + R"("}]})",
         "An action's label is longer than 64 bytes."},
        {R"({"title": "t", "actions": [{"id": "a", "label": "A"}, {"id": "a", "label": "B"}]})",
         "Two actions have the id \"a\"."},
    };
    for (const auto& c : cases) {
        // A named value is needed because decodeNotification takes a pointer to the options.
        auto options = json(c.options);
        auto content = decodeNotification(&options, "generated");
        // Must stop on success, as error() may only be read from a failed result. The output is
        // cut to 80 characters, since the case with the long body would otherwise print more than
        // 4096.
        ASSERT_FALSE(content) << c.options.substr(0, 80);
        EXPECT_EQ(content.error().localizedDescription(), c.rejection) << c.options.substr(0, 80);
    }
    // A null pointer stands for a call without an argument and is refused as well; it is not the
    // same as the JSON null in the first row.
    EXPECT_FALSE(decodeNotification(nullptr, "generated")) << "no argument at all";
}

} // namespace
