#pragma once

#include "platform/ui/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

enum class ApplicationNotification { DidBecomeActive, WillResignActive, DidEnterBackground, WillEnterForeground };

// The shared application: its state, the notifications that state changes
// post, the status bar and the key window. Main thread only.
class Application {
public:
    using ObserverId = std::uint64_t;

    static Application& shared();

    ApplicationState applicationState() const { return state_; }

    // Hosts and tests drive the lifecycle. Each call moves one step and posts
    // its notification synchronously: Active -> resignActive -> Inactive ->
    // enterBackground -> Background -> enterForeground -> Inactive ->
    // becomeActive -> Active. enterBackground from Active resigns first;
    // becomeActive from Background enters the foreground first. A call that
    // would not change the state posts nothing.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    // Sets the state without notifications (a launch into the background).
    void setInitialState(ApplicationState state) { state_ = state; }

    ObserverId addObserver(ApplicationNotification name, std::function<void()> observer);
    void removeObserver(ObserverId id);

    // The status bar of the current device profile and orientation; a zero
    // frame while hidden.
    Rect statusBarFrame() const;
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);

    // "16.0" and the like, from the device profile.
    std::string systemVersion() const;
    // Numeric comparison of systemVersion() with "major.minor".
    bool isSystemVersionAtLeast(int major, int minor = 0) const;

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& window) { keyWindow_ = window; }

    // Back to a fresh state (tests).
    void reset();

private:
    Application() = default;
    void post(ApplicationNotification name);

    ApplicationState state_ = ApplicationState::Inactive;
    bool statusBarHidden_ = false;
    std::weak_ptr<Window> keyWindow_;
    ObserverId nextId_ = 1;
    std::map<ObserverId, std::pair<ApplicationNotification, std::function<void()>>> observers_;
};

} // namespace platform::ui
