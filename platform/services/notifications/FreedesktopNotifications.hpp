#pragma once

#include "platform/services/notifications/NotificationBackend.hpp"

#include <cstddef>
#include <memory>

namespace platform::services {

// Notifications straight through org.freedesktop.Notifications on the
// session bus: Notify and CloseNotification, with ActionInvoked coming back
// as a click. The bus connection and the server's capabilities are asked for
// on the first show, without waiting on the main thread; shows wait for them
// meanwhile. Buttons go only to a server that says it shows actions, and the
// body is escaped for one that reads markup, so a page's text stays text.
class FreedesktopNotifications : public NotificationBackend {
public:
    static constexpr std::size_t kMaxShown = 64;    // beyond, the oldest is closed
    static constexpr std::size_t kMaxWaiting = 16;  // shows waiting for the bus

    FreedesktopNotifications();
    ~FreedesktopNotifications() override;

    void show(const NotificationContent& content, Shown done) override;
    void withdraw(const std::string& id) override;
    // The server closed it (its NotificationClosed): clicks on it end.
    void forgetClosed(const std::string& id) { forget(id); }

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform::services
