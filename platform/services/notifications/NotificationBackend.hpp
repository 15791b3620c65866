#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/services/notifications/NotificationContent.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::services {

// Where notifications go: the desktop's notification service, through the
// app's GApplication (GNotification) when the host registered one under the
// app's id, else straight to org.freedesktop.Notifications on the session
// bus; tests put a model of their own. Main thread only; callbacks come on it.
class NotificationBackend {
public:
    // A click on notification `id`: `action` is the button's id, empty for
    // the notification itself.
    using Activated = std::function<void(const std::string& id, const std::string& action)>;
    using Shown = std::function<void(std::optional<Error> error)>;

    virtual ~NotificationBackend() = default;

    // Shows `content`, replacing a shown one of the same id; `done` hears
    // whether the desktop took it.
    virtual void show(const NotificationContent& content, Shown done) = 0;
    // Takes notification `id` away when it is shown; nothing otherwise.
    virtual void withdraw(const std::string& id) = 0;
    // Replaces the last listener.
    void onActivated(Activated listener) { activated_ = std::move(listener); }

    // The one in use: the installed one, else one for the session bus, made
    // on first use.
    static NotificationBackend& current();
    // The host's (null: back to the session bus's, made afresh on next use).
    static void install(std::unique_ptr<NotificationBackend> backend);
    // What the host does for a click that should bring the app forward (its
    // window shown and focused); `activationToken`, when the desktop gave
    // one, lets the compositor hand the window the focus.
    using Presenter = std::function<void(const std::string& activationToken)>;
    static void setPresenter(Presenter present);
    static void present(const std::string& activationToken = {});

    // For backends: a click came from the desktop. Only one on a
    // notification shown this run (remembered) and, with an action, on one of
    // its buttons goes on: anyone on the bus can send a click.
    void reportActivation(const std::string& id, const std::string& action,
                          const std::string& activationToken = {}) const;

    // Notifications remembered at most; beyond, the oldest is forgotten.
    static constexpr std::size_t kMaxRemembered = 64;

protected:
    // Backends call these as they show and withdraw.
    void remember(const NotificationContent& content);
    void forget(const std::string& id);

private:
    Activated activated_;
    std::deque<std::pair<std::string, std::vector<std::string>>> shown_;  // id, button ids; oldest first
};

} // namespace platform::services
