#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "Vibration": vibrate(ms or pattern) checks its argument, then rejects:
// a desktop has no vibration motor.
class VibrationService : public loopview::Plugin {
public:
    static constexpr const char* className = "Vibration";
    static constexpr const char* kNoMotor = "Vibration is not available: this device has no vibration motor.";
    const ActionTable& actions() const override;
    void vibrate(const loopview::Call& call);
};

} // namespace platform::services
