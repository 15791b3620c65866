#pragma once

#include "platform/services/ServicePlugin.hpp"

namespace platform::services {

// "Vibration": vibrate(ms or pattern) checks its argument, then rejects:
// a desktop has no vibration motor.
class VibrationService : public ServicePlugin {
public:
    static constexpr const char* className = "Vibration";
    static constexpr const char* kNoMotor = "Vibration is not available: this device has no vibration motor.";
    const ActionTable& actions() const override;
    void vibrate(const shell::InvokedUrlCommand& command);
};

} // namespace platform::services
