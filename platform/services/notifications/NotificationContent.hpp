#pragma once

#include "platform/foundation/Result.hpp"

#include <boost/json/value.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

struct NotificationButton {
    std::string id;
    std::string label;
    bool operator==(const NotificationButton&) const = default;
};

// One notification as a page asks for it, checked. Ids (of the notification
// and of its buttons) are 1 to 64 letters, digits and "-", so that they pass
// through every desktop's action names unchanged.
struct NotificationContent {
    static constexpr std::size_t kMaxTitle = 256;
    static constexpr std::size_t kMaxBody = 4096;
    static constexpr std::size_t kMaxButtons = 3;  // what notification servers show
    static constexpr std::size_t kMaxLabel = 64;

    std::string id;
    std::string title;
    std::string body;  // plain text; may be empty
    std::string icon;  // an icon name of the desktop's theme; empty: the app's own
    std::vector<NotificationButton> buttons;
    bool operator==(const NotificationContent&) const = default;
};

bool isValidNotificationId(std::string_view id);

// Reads show()'s options object; `generatedId` is the id when it names none.
// The error's text is the page's rejection.
Result<NotificationContent> decodeNotification(const boost::json::value* options, std::string generatedId);

} // namespace platform::services
