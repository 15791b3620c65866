/*
 * Keeps the badge count in count_ and passes each change on to the desktop. get answers from
 * count_ and does not ask the desktop, so set and clear must update both.
 */
#include "platform/services/screen/BadgeService.hpp"

#include "platform/services/Desktop.hpp"

namespace platform::services {
namespace {
constexpr std::int64_t kMaxBadge = 99999;
} // namespace

const loopview::Plugin::ActionTable& BadgeService::actions() const {
    static const ActionTable table = {
        action<BadgeService>("set", &BadgeService::set),
        action<BadgeService>("get", &BadgeService::get),
        action<BadgeService>("clear", &BadgeService::clear),
    };
    return table;
}

void BadgeService::set(const loopview::Call& call) {
    auto count = call.integer(0, "The badge count", 0, kMaxBadge);
    if (!count) return;
    count_ = *count;
    // Zero is handed over as no badge, so set(0) has the same effect as clear.
    Desktop::current().setBadge(count_ > 0 ? std::optional<std::int64_t>(count_) : std::nullopt);
    call.resolve(count_);
}

void BadgeService::get(const loopview::Call& call) { call.resolve(count_); }

void BadgeService::clear(const loopview::Call& call) {
    count_ = 0;
    Desktop::current().setBadge(std::nullopt);
    call.resolve(0);
}

} // namespace platform::services
