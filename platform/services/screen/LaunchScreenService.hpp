#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "LaunchScreen": show (the launch view covers the page again), hide
// (fades it out, over fadeDuration seconds when given, else the configured time).
class LaunchScreenService : public loopview::Plugin {
public:
    static constexpr const char* className = "LaunchScreen";
    const ActionTable& actions() const override;
    void show(const loopview::Call& call);
    void hide(const loopview::Call& call);
};

} // namespace platform::services
