/*
 * Passes the page's show and hide calls to the controller of the main view, which is looked up
 * anew for each call. Without one, both reject.
 */
#include "platform/services/screen/LaunchScreenService.hpp"

#include "platform/shell/ShellViewController.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& LaunchScreenService::actions() const {
    static const ActionTable table = {
        action<LaunchScreenService>("show", &LaunchScreenService::show),
        action<LaunchScreenService>("hide", &LaunchScreenService::hide),
    };
    return table;
}

void LaunchScreenService::show(const loopview::Call& call) {
    auto controller = shell::viewControllerOf(*this);
    if (!controller) return call.reject("The app has no launch screen to show.");
    controller->showLaunchView();
    call.resolve();
}

void LaunchScreenService::hide(const loopview::Call& call) {
    auto controller = shell::viewControllerOf(*this);
    if (!controller) return call.reject("The app has no launch screen to hide.");
    // The configured time holds unless the page gives its own.
    double fade = controller->configuration().launchFadeDuration;
    if (const auto* given = call.argument(0)) {
        // The type is tested first, as to_number throws for a value that is not a number. Both 0
        // and 10 are accepted.
        if (!given->is_number() || given->to_number<double>() < 0 || given->to_number<double>() > 10)
            return call.reject("The fade duration must be a number of seconds from 0 to 10.");
        fade = given->to_number<double>();
    }
    controller->hideLaunchView(fade);
    call.resolve();
}

} // namespace platform::services
