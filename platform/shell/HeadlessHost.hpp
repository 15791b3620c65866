#pragma once

#include "platform/shell/ApplicationMain.hpp"

namespace platform::shell {

// Runs the loop without a display: the main queue on this thread, signals
// from a watcher thread as main-queue tasks: SIGINT/SIGTERM stop the loop
// (exit status 0), SIGUSR1 sends the app to the background, SIGUSR2 brings
// it back to the foreground.
class HeadlessHost : public Host {
public:
    int run(const std::function<void()>& launch) override;
};

} // namespace platform::shell
