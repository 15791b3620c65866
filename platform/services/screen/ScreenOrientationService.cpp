/*
 * Reports the screen's orientation under the web's names, locks and unlocks it through the main
 * view's controller, and fires a document event when the device reports a change. pluginInitialize
 * registers the observer for that event and the destructor takes it away.
 */
#include "platform/services/screen/ScreenOrientationService.hpp"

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
    // Reached only by a value outside the four enumerators, which still gets a valid name.
    return "portrait-primary";
}

} // namespace

// The observer is held by Device, not by this object, so it would otherwise stay registered after
// the service is gone.
ScreenOrientationService::~ScreenOrientationService() { ui::Device::setOrientationObserver({}); }

const loopview::Plugin::ActionTable& ScreenOrientationService::actions() const {
    static const ActionTable table = {
        action<ScreenOrientationService>("current", &ScreenOrientationService::current),
        action<ScreenOrientationService>("lock", &ScreenOrientationService::lock),
        action<ScreenOrientationService>("unlock", &ScreenOrientationService::unlock),
    };
    return table;
}

// Registered here and not in a constructor, where weak_from_this would still be empty. The
// observer holds a weak pointer, so it does not keep the service alive, and a change arriving
// after its end does nothing.
void ScreenOrientationService::pluginInitialize() {
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    ui::Device::setOrientationObserver([weak](InterfaceOrientation orientation) {
        if (auto self = weak.lock())
            self->fireDocumentEvent(kChangeEvent, boost::json::object{{"orientation", orientationName(orientation)}});
    });
}

void ScreenOrientationService::current(const loopview::Call& call) {
    call.resolve(orientationName(ui::Device::orientation()));
}

void ScreenOrientationService::lock(const loopview::Call& call) {
    auto kind = call.choice(0, "The orientation", {"portrait", "landscape", "any"});
    if (!kind) return;
    auto controller = shell::viewControllerOf(*this);
    if (!controller) return call.reject("The app has no main view to turn.");
    // "any" is a lock too: it sets a mask without upside-down, while unlock removes the lock.
    controller->setOrientationLock(*kind == "portrait"    ? ui::OrientationMask::Portrait
                                   : *kind == "landscape" ? ui::OrientationMask::Landscape
                                                          : ui::OrientationMask::AllButUpsideDown);
    // Tells what the device reports at this moment, not the orientation asked for.
    call.resolve(orientationName(ui::Device::orientation()));
}

void ScreenOrientationService::unlock(const loopview::Call& call) {
    // Without a controller there is no lock to release, so this still resolves where lock rejects.
    if (auto controller = shell::viewControllerOf(*this)) controller->setOrientationLock(std::nullopt);
    call.resolve(orientationName(ui::Device::orientation()));
}

} // namespace platform::services
