#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::shell {

class ShellAppDelegate;

// What drives the application loop: the headless host here, the GTK host in
// platform/gtk. run() binds the main thread, calls launch() once the loop is
// up, keeps the application's state in step with the host, and returns the
// exit status when the loop ends.
class Host {
public:
    virtual ~Host() = default;
    virtual int run(const std::function<void()>& launch) = 0;
};

// The delegate the loop is running (null before launch).
std::shared_ptr<ShellAppDelegate> currentAppDelegate();

// Makes the delegate class named `delegateClassName` from the registry, runs
// its launch callback inside the host's loop, then makes the app active.
// principalClassName is accepted for symmetry and must be empty.
int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName, Host& host);

} // namespace platform::shell
