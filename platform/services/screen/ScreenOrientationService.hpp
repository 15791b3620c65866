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

// "LaunchScreen": show (the launch view covers the page again), hide
// (fades it out, over fadeDuration seconds when given, else the configured time).
class LaunchScreenService : public ServicePlugin {
public:
    static constexpr const char* className = "LaunchScreen";
    const ActionTable& actions() const override;
    void show(const shell::InvokedUrlCommand& command);
    void hide(const shell::InvokedUrlCommand& command);
};

// "Vibration": vibrate(ms or pattern) checks its argument, then rejects:
// a desktop has no vibration motor.
class VibrationService : public ServicePlugin {
public:
    static constexpr const char* className = "Vibration";
    static constexpr const char* kNoMotor = "Vibration is not available: this device has no vibration motor.";
    const ActionTable& actions() const override;
    void vibrate(const shell::InvokedUrlCommand& command);
};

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
