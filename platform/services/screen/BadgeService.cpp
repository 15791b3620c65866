#include "platform/services/screen/BadgeService.hpp"

#include "platform/services/Desktop.hpp"

namespace platform::services {
namespace {
constexpr std::int64_t kMaxBadge = 99999;
} // namespace

const shell::Plugin::ActionTable& BadgeService::actions() const {
    static const ActionTable table = {
        action<BadgeService>("set", &BadgeService::set),
        action<BadgeService>("get", &BadgeService::get),
        action<BadgeService>("clear", &BadgeService::clear),
    };
    return table;
}

void BadgeService::set(const shell::InvokedUrlCommand& command) {
    auto count = integer(command, 0, "The badge count", 0, kMaxBadge);
    if (!count) return;
    count_ = *count;
    Desktop::current().setBadge(count_ > 0 ? std::optional<std::int64_t>(count_) : std::nullopt);
    resolve(command, count_);
}

void BadgeService::get(const shell::InvokedUrlCommand& command) { resolve(command, count_); }

void BadgeService::clear(const shell::InvokedUrlCommand& command) {
    count_ = 0;
    Desktop::current().setBadge(std::nullopt);
    resolve(command, 0);
}

} // namespace platform::services
