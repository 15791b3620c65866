#pragma once

#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "Badge": set(count 0..99999), get -> count (0 without one), clear. The
// desktop shows it on the app's launcher entry and in the window's title.
class BadgeService : public ServicePlugin {
public:
    static constexpr const char* className = "Badge";
    const ActionTable& actions() const override;
    void set(const shell::InvokedUrlCommand& command);
    void get(const shell::InvokedUrlCommand& command);
    void clear(const shell::InvokedUrlCommand& command);

private:
    std::int64_t count_ = 0;
};

} // namespace platform::services
