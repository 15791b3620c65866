/*
 * Forwards signal blocking to the headless host's routine and reads the environment to tell
 * whether a display is named.
 */
#include "platform/shell/Host.hpp"

#include "platform/shell/HeadlessHost.hpp"

#include <cstdlib>

namespace platform::shell {

void blockHostSignals() { HeadlessHost::blockSignals(); }

bool environmentNamesDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace platform::shell
