/*
 * Finds where a plug-in's new screen belongs by walking up the presented controllers from its
 * shell, and presents it there.
 */
#include "platform/services/interaction/Presenting.hpp"

#include "platform/shell/ShellViewController.hpp"

namespace platform::services {

std::shared_ptr<ui::ViewController> topController(const loopview::Plugin& plugin) {
    std::shared_ptr<ui::ViewController> top = shell::viewControllerOf(plugin);
    // Stops below a controller that is being dismissed, since whatever it presented would go with
    // it.
    while (top && top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
        top = top->presentedViewController();
    return top;
}

void present(const loopview::Plugin& plugin, const std::shared_ptr<ui::ViewController>& controller) {
    // Without a shell controller nothing is shown, and the caller is not told.
    if (auto top = topController(plugin)) top->presentViewController(controller, true, {});
}

} // namespace platform::services
