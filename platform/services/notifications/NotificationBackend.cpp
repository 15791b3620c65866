/*
 * Keeps the process's one backend and presenter, and in each backend a record of what it showed.
 * Backends call remember() and forget() as notifications come and go and pass clicks to
 * reportActivation(), which checks them against that record, brings the app forward and then tells
 * the listener.
 */
#include "platform/services/notifications/NotificationBackend.hpp"

#include "platform/services/notifications/FreedesktopNotifications.hpp"

#include <algorithm>

namespace platform::services {
namespace {

// A static inside a function is made on first use, so the order in which files initialize their
// globals does not matter.
std::unique_ptr<NotificationBackend>& slot() {
    static std::unique_ptr<NotificationBackend> backend;
    return backend;
}

NotificationBackend::Presenter& presenter() {
    static NotificationBackend::Presenter present;
    return present;
}

} // namespace

NotificationBackend& NotificationBackend::current() {
    auto& backend = slot();
    if (!backend) backend = std::make_unique<FreedesktopNotifications>();
    return *backend;
}

void NotificationBackend::reportActivation(const std::string& id, const std::string& action,
                                           const std::string& activationToken) const {
    auto found = std::find_if(shown_.begin(), shown_.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == shown_.end()) return;
    // An empty action is a click on the notification itself and needs no matching button.
    if (!action.empty() && std::find(found->second.begin(), found->second.end(), action) == found->second.end()) return;
    present(activationToken);
    if (activated_) activated_(id, action);
}

void NotificationBackend::remember(const NotificationContent& content) {
    // Removes an earlier entry of the same id, so the new buttons replace the old ones and the
    // entry counts as the newest.
    forget(content.id);
    std::vector<std::string> buttons;
    for (const auto& button : content.buttons) buttons.push_back(button.id);
    shown_.emplace_back(content.id, std::move(buttons));
    if (shown_.size() > kMaxRemembered) shown_.pop_front();
}

void NotificationBackend::forget(const std::string& id) {
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [&](const auto& entry) { return entry.first == id; }),
                 shown_.end());
}

// The listener and the record live in the backend and go with the old one, so onActivated() has to
// be called again after this.
void NotificationBackend::install(std::unique_ptr<NotificationBackend> backend) { slot() = std::move(backend); }

void NotificationBackend::setPresenter(Presenter present) { presenter() = std::move(present); }

void NotificationBackend::present(const std::string& activationToken) {
    if (auto& present = presenter()) present(activationToken);
}

} // namespace platform::services
