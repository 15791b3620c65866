#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "Badge": set(count 0..99999), get -> count (0 without one), clear. The
// desktop shows it on the app's launcher entry and in the window's title.
class BadgeService : public loopview::Plugin {
public:
    static constexpr const char* className = "Badge";
    const ActionTable& actions() const override;
    void set(const loopview::Call& call);
    void get(const loopview::Call& call);
    void clear(const loopview::Call& call);

private:
    std::int64_t count_ = 0;
};

} // namespace platform::services
