#include "platform/services/screen/LaunchScreenService.hpp"

#include "platform/shell/ShellViewController.hpp"

namespace platform::services {

const shell::Plugin::ActionTable& LaunchScreenService::actions() const {
    static const ActionTable table = {
        action<LaunchScreenService>("show", &LaunchScreenService::show),
        action<LaunchScreenService>("hide", &LaunchScreenService::hide),
    };
    return table;
}

void LaunchScreenService::show(const shell::InvokedUrlCommand& command) {
    auto controller = viewController();
    if (!controller) return reject(command, "The app has no launch screen to show.");
    controller->showLaunchView();
    resolve(command);
}

void LaunchScreenService::hide(const shell::InvokedUrlCommand& command) {
    auto controller = viewController();
    if (!controller) return reject(command, "The app has no launch screen to hide.");
    double fade = controller->configuration().launchFadeDuration;
    if (const auto* given = command.argumentAtIndex(0)) {
        if (!given->is_number() || given->to_number<double>() < 0 || given->to_number<double>() > 10)
            return reject(command, "The fade duration must be a number of seconds from 0 to 10.");
        fade = given->to_number<double>();
    }
    controller->hideLaunchView(fade);
    resolve(command);
}

} // namespace platform::services
