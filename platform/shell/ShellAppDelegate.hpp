#pragma once

#include "platform/foundation/Paths.hpp"
#include "platform/shell/ClassRegistry.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::shell {

using LaunchOptions = std::map<std::string, std::string>;

// Base of the application delegate: the window slot, the main-view-controller
// slot and the launch callback.
class ShellAppDelegate : public std::enable_shared_from_this<ShellAppDelegate> {
public:
    virtual ~ShellAppDelegate() = default;

    // Makes the window with the screen's bounds, keeps a controller already in
    // the slot (else makes a plain ShellViewController on folders.bundle), makes it root and
    // shows the window, which loads the main view. Returns true.
    virtual bool didFinishLaunchingWithOptions(ui::Application& application, const LaunchOptions& options);

    // The run's folders; the application loop sets them before the launch.
    AppFolders folders;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ShellViewController> viewController;
};

// Delegate classes by name, for the application loop.
using AppDelegateRegistry = ClassRegistry<ShellAppDelegate>;

} // namespace platform::shell
