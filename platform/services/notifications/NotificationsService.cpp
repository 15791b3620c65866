/*
 * Offers the notification backend to pages as the actions "show" and "withdraw". Requests are
 * checked here and passed to the current backend, whose answer settles the page's call; clicks
 * travel the other way, from the backend's listener to a document event.
 */
#include "platform/services/notifications/NotificationsService.hpp"

#include "platform/services/notifications/NotificationBackend.hpp"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform::services {
namespace {

// For the ids it makes: one count for the run, so a notification of an
// earlier page is not replaced by a later page's first.
std::atomic<std::uint64_t> shownCount{0};

} // namespace

const loopview::Plugin::ActionTable& NotificationsService::actions() const {
    static const ActionTable table = {
        action<NotificationsService>("show", &NotificationsService::show),
        action<NotificationsService>("withdraw", &NotificationsService::withdraw),
    };
    return table;
}

void NotificationsService::pluginInitialize() {
    // The backend keeps the listener and may outlive this plugin, so it holds a weak pointer and a
    // click after the plugin's end does nothing.
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    NotificationBackend::current().onActivated([weak](const std::string& id, const std::string& action) {
        if (auto self = weak.lock()) self->fireDocumentEvent(kClickEvent, boost::json::object{{"id", id}, {"action", action}});
    });
}

void NotificationsService::show(const loopview::Call& call) {
    // The count goes up with every call, even when the page names its own id or is refused; the
    // first generated id is "notification-1".
    auto content = decodeNotification(call.argument(0), "notification-" + std::to_string(++shownCount));
    if (!content) {
        call.reject(content.error().localizedDescription());
        return;
    }
    // The answer may come after this method has returned, so the callback holds copies of the call
    // and the id. The page is given the id because it may be a generated one, which it needs for
    // withdraw.
    NotificationBackend::current().show(*content, [call, id = content->id](std::optional<Error> error) {
        if (error) call.reject(error->localizedDescription());
        else call.resolve(boost::json::string(id));
    });
}

void NotificationsService::withdraw(const loopview::Call& call) {
    auto id = call.text(0, "The id");
    if (!id) return;
    if (!isValidNotificationId(*id)) {
        call.reject("The id must be 1 to 64 letters, digits and \"-\".");
        return;
    }
    // The backend does not say whether anything was shown, so the call also resolves for a valid
    // id that is unknown.
    NotificationBackend::current().withdraw(*id);
    call.resolve();
}

} // namespace platform::services
