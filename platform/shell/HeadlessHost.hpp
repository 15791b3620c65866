#pragma once

#include "platform/shell/ApplicationMain.hpp"

namespace platform::shell {

// Runs the loop without a display: the main queue on this thread, signals
// from a watcher thread as main-queue tasks: SIGINT/SIGTERM stop the loop
// (exit status 0), SIGUSR1 sends the app to the background, SIGUSR2 brings
// it back to the foreground. After the launch it prints the start page on
// standard output.
class HeadlessHost : public Host {
public:
    // With an instance folder, run() first takes its lock (InstanceLock.hpp)
    // and ends with status 1 when another instance holds it.
    explicit HeadlessHost(std::optional<std::string> instanceFolder = std::nullopt)
        : instanceFolder_(std::move(instanceFolder)) {}
    int run(const std::function<void()>& launch) override;

    // Blocks SIGINT, SIGTERM, SIGUSR1 and SIGUSR2 in the calling thread (and
    // so in every thread it starts later), so only the watcher receives them.
    // The process entry calls it before any thread exists; run() does it too.
    static void blockSignals();

private:
    std::optional<std::string> instanceFolder_;
};

} // namespace platform::shell
