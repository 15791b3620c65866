#pragma once

#include "loopview/Plugin.hpp"

namespace platform::services {

// "Notifications": show({id?, title, body?, icon?, actions?: [{id, label}]})
// -> the id, withdraw(id). A click on a notification or on one of its
// buttons brings the app forward and fires the document event
// "notificationclick" with {id, action} (action: the button's id, "" for the
// notification itself). Notifications outlive the page that showed them:
// the page shown when one is clicked hears it.
class NotificationsService : public loopview::Plugin {
public:
    static constexpr const char* className = "Notifications";
    static constexpr const char* kClickEvent = "notificationclick";

    const ActionTable& actions() const override;
    void pluginInitialize() override;

    void show(const loopview::Call& call);
    void withdraw(const loopview::Call& call);
};

} // namespace platform::services
