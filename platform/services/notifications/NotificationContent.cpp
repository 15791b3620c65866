/*
 * Turns the options a page passes into a checked NotificationContent, or into an error that says
 * what is wrong. decodeNotification() reads the members one after another through textMember(),
 * which checks type and length, and then applies each member's own rules. The first problem ends
 * the reading, so a caller gets either complete content or a single error.
 */
#include "platform/services/notifications/NotificationContent.hpp"

#include <boost/json/object.hpp>

#include <algorithm>
#include <optional>

namespace platform::services {
namespace {

constexpr std::size_t kMaxId = 64;

Error refused(std::string text) { return Error("loopview.notifications", 1, std::move(text)); }

// nullopt when absent; an error text in `problem` when not text or too long.
std::optional<std::string> textMember(const boost::json::object& object, const char* name, std::size_t limit,
                                      const char* what, std::optional<Error>& problem) {
    const auto* value = object.if_contains(name);
    // JSON null counts as absent. A wrong type gives nullopt too, so callers must look at
    // `problem` before they take nullopt for "not given".
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) {
        problem = refused(std::string(what) + " must be text.");
        return std::nullopt;
    }
    std::string text(value->as_string());
    // Counts bytes of UTF-8, not characters: a letter such as "é" uses two.
    if (text.size() > limit) {
        problem = refused(std::string(what) + " is longer than " + std::to_string(limit) + " bytes.");
        return std::nullopt;
    }
    return text;
}

// A slash is not accepted, so a file path does not pass: "mail-unread" is a name, "/tmp/a.png" is
// not. An empty text fails as well, so a page that wants the default icon leaves the member out.
bool isIconName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

} // namespace

// Compares with ASCII ranges, so the locale has no say. The dot must stay excluded, because
// ApplicationNotifications puts one between a notification's id and a button's.
bool isValidNotificationId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxId && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

Result<NotificationContent> decodeNotification(const boost::json::value* options, std::string generatedId) {
    if (!options || !options->is_object()) return refused("The notification must be an object with a title.");
    const auto& object = options->as_object();
    std::optional<Error> problem;
    NotificationContent content;

    auto id = textMember(object, "id", kMaxId, "The id", problem);
    if (problem) return *problem;
    // Length is already limited by textMember(); this catches the empty text and other characters.
    if (id && !isValidNotificationId(*id)) return refused("The id must be 1 to 64 letters, digits and \"-\".");
    // The generated id is not checked here, so the caller has to pass a valid one.
    content.id = id ? *id : std::move(generatedId);

    auto title = textMember(object, "title", NotificationContent::kMaxTitle, "The title", problem);
    if (problem) return *problem;
    if (!title || title->empty()) return refused("The notification needs a title.");
    content.title = *title;

    auto body = textMember(object, "body", NotificationContent::kMaxBody, "The body", problem);
    if (problem) return *problem;
    // A missing body and an empty one end up the same.
    content.body = body.value_or("");

    auto icon = textMember(object, "icon", 255, "The icon", problem);
    if (problem) return *problem;
    if (icon && !isIconName(*icon))
        return refused("The icon must be an icon name of the desktop's theme (letters, digits, \"-\", \"_\" and \".\").");
    content.icon = icon.value_or("");

    const auto* actions = object.if_contains("actions");
    if (actions && !actions->is_null()) {
        if (!actions->is_array()) return refused("The actions must be an array of {id, label}.");
        // The message spells out the number, so it has to change together with kMaxButtons.
        if (actions->as_array().size() > NotificationContent::kMaxButtons)
            return refused("A notification has at most 3 actions.");
        for (const auto& entry : actions->as_array()) {
            if (!entry.is_object()) return refused("The actions must be an array of {id, label}.");
            auto actionId = textMember(entry.as_object(), "id", kMaxId, "An action's id", problem);
            if (problem) return *problem;
            // "default" is the key FreedesktopNotifications sends for the notification itself; a
            // button of that name would be reported as a click on the whole.
            if (!actionId || !isValidNotificationId(*actionId) || *actionId == "default")
                return refused("An action's id must be 1 to 64 letters, digits and \"-\", and not \"default\".");
            auto label = textMember(entry.as_object(), "label", NotificationContent::kMaxLabel, "An action's label", problem);
            if (problem) return *problem;
            if (!label || label->empty()) return refused("An action needs a label.");
            // A click carries only the button's id, so two buttons with the same one could not be
            // told apart.
            const bool taken = std::any_of(content.buttons.begin(), content.buttons.end(),
                                           [&](const NotificationButton& button) { return button.id == *actionId; });
            if (taken) return refused("Two actions have the id \"" + *actionId + "\".");
            content.buttons.push_back({*actionId, *label});
        }
    }
    return content;
}

} // namespace platform::services
