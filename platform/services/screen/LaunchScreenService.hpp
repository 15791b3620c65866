#pragma once

#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "LaunchScreen": show (the launch view covers the page again), hide
// (fades it out, over fadeDuration seconds when given, else the configured time).
class LaunchScreenService : public ServicePlugin {
public:
    static constexpr const char* className = "LaunchScreen";
    const ActionTable& actions() const override;
    void show(const shell::InvokedUrlCommand& command);
    void hide(const shell::InvokedUrlCommand& command);
};

} // namespace platform::services
