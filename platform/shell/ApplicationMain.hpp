#pragma once

#include "platform/foundation/Paths.hpp"
#include "platform/shell/Host.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform::shell {

class ShellAppDelegate;

// The delegate the loop is running (null before launch).
std::shared_ptr<ShellAppDelegate> currentAppDelegate();

// Makes the delegate class named `delegateClassName` from the registry, gives
// it the run's folders (and the asset catalog <bundle>/Assets), runs its
// launch callback inside the host's loop, then makes the app active.
int applicationMain(const std::string& delegateClassName, Host& host, const AppFolders& folders);

} // namespace platform::shell
