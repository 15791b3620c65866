#include "platform/services/screen/ScreenOrientationService.hpp"

#include "platform/services/Desktop.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/Device.hpp"

namespace platform::services {
namespace {

using ui::InterfaceOrientation;

const char* orientationName(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::Portrait: return "portrait-primary";
    case InterfaceOrientation::PortraitUpsideDown: return "portrait-secondary";
    case InterfaceOrientation::LandscapeLeft: return "landscape-primary";
    case InterfaceOrientation::LandscapeRight: return "landscape-secondary";
    }
    return "portrait-primary";
}

constexpr std::int64_t kMaxBadge = 99999;
constexpr std::int64_t kMaxVibration = 10000;  // ms, per step

} // namespace

ScreenOrientationService::~ScreenOrientationService() { ui::Device::setOrientationObserver({}); }

const shell::Plugin::ActionTable& ScreenOrientationService::actions() const {
    static const ActionTable table = {
        action<ScreenOrientationService>("current", &ScreenOrientationService::current),
        action<ScreenOrientationService>("lock", &ScreenOrientationService::lock),
        action<ScreenOrientationService>("unlock", &ScreenOrientationService::unlock),
    };
    return table;
}

void ScreenOrientationService::pluginInitialize() {
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    ui::Device::setOrientationObserver([weak](InterfaceOrientation orientation) {
        if (auto self = weak.lock())
            self->fireDocumentEvent(kChangeEvent, boost::json::object{{"orientation", orientationName(orientation)}});
    });
}

void ScreenOrientationService::current(const shell::InvokedUrlCommand& command) {
    resolve(command, orientationName(ui::Device::orientation()));
}

void ScreenOrientationService::lock(const shell::InvokedUrlCommand& command) {
    auto kind = choice(command, 0, "The orientation", {"portrait", "landscape", "any"});
    if (!kind) return;
    auto controller = viewController();
    if (!controller) return reject(command, "The app has no main view to turn.");
    controller->setOrientationLock(*kind == "portrait"    ? ui::OrientationMask::Portrait
                                   : *kind == "landscape" ? ui::OrientationMask::Landscape
                                                          : ui::OrientationMask::AllButUpsideDown);
    resolve(command, orientationName(ui::Device::orientation()));
}

void ScreenOrientationService::unlock(const shell::InvokedUrlCommand& command) {
    if (auto controller = viewController()) controller->setOrientationLock(std::nullopt);
    resolve(command, orientationName(ui::Device::orientation()));
}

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

const shell::Plugin::ActionTable& VibrationService::actions() const {
    static const ActionTable table = {action<VibrationService>("vibrate", &VibrationService::vibrate)};
    return table;
}

void VibrationService::vibrate(const shell::InvokedUrlCommand& command) {
    const auto* given = command.argumentAtIndex(0);
    const auto valid = [](const boost::json::value& step) {
        return step.is_number() && step.to_number<double>() >= 0 && step.to_number<double>() <= kMaxVibration;
    };
    bool ok = given && valid(*given);
    if (given && given->is_array()) {
        ok = !given->get_array().empty();
        for (const auto& step : given->get_array()) ok = ok && valid(step);
    }
    if (!ok)
        return reject(command, "The vibration must be a time in milliseconds (0 to 10000) or a list of such times.");
    reject(command, kNoMotor);
}

const shell::Plugin::ActionTable& BadgeService::actions() const {
    static const ActionTable table = {
        action<BadgeService>("set", &BadgeService::set),
        action<BadgeService>("get", &BadgeService::get),
        action<BadgeService>("clear", &BadgeService::clear),
    };
    return table;
}

void BadgeService::set(const shell::InvokedUrlCommand& command) {
    auto count = integer(command, 0, "The badge count", 0, kMaxBadge);
    if (!count) return;
    count_ = *count;
    Desktop::current().setBadge(count_ > 0 ? std::optional<std::int64_t>(count_) : std::nullopt);
    resolve(command, count_);
}

void BadgeService::get(const shell::InvokedUrlCommand& command) { resolve(command, count_); }

void BadgeService::clear(const shell::InvokedUrlCommand& command) {
    count_ = 0;
    Desktop::current().setBadge(std::nullopt);
    resolve(command, 0);
}

} // namespace platform::services
