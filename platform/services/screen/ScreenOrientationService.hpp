#pragma once

#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "ScreenOrientation": current -> "portrait-primary" | "portrait-secondary" |
// "landscape-primary" | "landscape-secondary"; lock("portrait" | "landscape"
// | "any") turns the app at once when it must; unlock. The document event
// "orientationchange" ({orientation}) follows every turn.
class ScreenOrientationService : public ServicePlugin {
public:
    static constexpr const char* className = "ScreenOrientation";
    static constexpr const char* kChangeEvent = "orientationchange";
    ~ScreenOrientationService() override;
    const ActionTable& actions() const override;
    void pluginInitialize() override;
    void current(const shell::InvokedUrlCommand& command);
    void lock(const shell::InvokedUrlCommand& command);
    void unlock(const shell::InvokedUrlCommand& command);
};

} // namespace platform::services
