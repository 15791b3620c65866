/*
 * Puts the main window on screen at launch, around whichever controller is in viewController: one
 * placed there before the call is kept, and folders.bundle is read only when that slot is empty.
 */
#include "platform/shell/ShellAppDelegate.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/Screen.hpp"

namespace platform::shell {

bool ShellAppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const LaunchOptions&) {
    window = ui::Window::create(ui::Screen::main().bounds());
    window->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (!viewController) viewController = std::make_shared<ShellViewController>(folders.bundle);
    window->setRootViewController(viewController);
    application.setKeyWindow(window);
    window->makeKeyAndVisible();
    return true;
}

} // namespace platform::shell
