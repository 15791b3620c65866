#pragma once

#include "loopview/Plugin.hpp"

#include <cstddef>

namespace platform::services {

// "Window": the app's window on the desktop (ui::DesktopWindow).
// setTitle(text), setFullscreen(on) -> on, isFullscreen() -> boolean,
// close() (as the window's close button: the app ends its own way).
class WindowService : public loopview::Plugin {
public:
    static constexpr const char* className = "Window";
    static constexpr std::size_t kMaxTitleBytes = 1024;
    const ActionTable& actions() const override;

    void setTitle(const loopview::Call& call);
    void setFullscreen(const loopview::Call& call);
    void isFullscreen(const loopview::Call& call);
    void close(const loopview::Call& call);
};

} // namespace platform::services
