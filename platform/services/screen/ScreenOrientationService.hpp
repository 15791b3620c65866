#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "ScreenOrientation": current -> "portrait-primary" | "portrait-secondary" |
// "landscape-primary" | "landscape-secondary"; lock("portrait" | "landscape"
// | "any") turns the app at once when it must; unlock. The document event
// "orientationchange" ({orientation}) follows every turn.
class ScreenOrientationService : public loopview::Plugin {
public:
    static constexpr const char* className = "ScreenOrientation";
    static constexpr const char* kChangeEvent = "orientationchange";
    ~ScreenOrientationService() override;
    const ActionTable& actions() const override;
    void pluginInitialize() override;
    void current(const loopview::Call& call);
    void lock(const loopview::Call& call);
    void unlock(const loopview::Call& call);
};

} // namespace platform::services
