/*
 * Simulates the screen of a device and keeps the key window in step with it. A turn, whether asked
 * for by rotateTo or chosen by followSupportedOrientations, is first checked against the mask of
 * the deciding view controller, then goes through applyOrientation to applyScreenBounds, which
 * sets frames and runs layout. resizeScreen skips the orientation steps and goes straight to
 * applyScreenBounds. All of them work on one static state, in which the interface's orientation
 * and the way the device is held are separate values.
 */
#include "platform/ui/Device.hpp"

#include "platform/ui/AlertController.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {

struct DeviceState {
    DeviceProfile profile = Device::profiles().front();
    std::optional<Size> resized;  // a resizable profile's current screen
    InterfaceOrientation orientation = InterfaceOrientation::Portrait;  // the interface's
    // Differs from orientation while the screen on top does not allow the held way, and is what
    // the interface later turns back to.
    InterfaceOrientation held = InterfaceOrientation::Portrait;         // the device's, as the user holds it
};

DeviceState& state() {
    static DeviceState s;
    return s;
}

// Alerts follow whatever their presenter allows; the controller below the
// alerts decides.
std::shared_ptr<ViewController> orientationAuthority(const std::shared_ptr<ViewController>& root) {
    // With a root that presents a sheet that presents an alert, the sheet is chosen. A root that
    // is itself an alert is still returned if nothing else is presented, and a null root gives
    // null.
    std::shared_ptr<ViewController> chosen = root;
    for (auto c = root; c; c = c->presentedViewController())
        if (!dynamic_cast<AlertController*>(c.get())) chosen = c;
    return chosen;
}

} // namespace

InterfaceOrientationMask maskFor(InterfaceOrientation orientation) {
    // The enum value is the bit number, so these masks match the OrientationMask constants:
    // LandscapeRight is 3 and gives 8.
    return 1u << static_cast<unsigned>(orientation);
}

bool isLandscape(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

const std::vector<DeviceProfile>& Device::profiles() {
    static const std::vector<DeviceProfile> list = {
        {"phone", {390, 844}, 47, {47, 0, 34, 0}, {0, 47, 21, 47}, "16.0", false},
        {"iphone-8", {375, 667}, 20, {20, 0, 0, 0}, {0, 0, 0, 0}, "12.4", false},
        {"large-insets", {430, 932}, 59, {59, 24, 48, 24}, {0, 59, 32, 59}, "17.0", false},
        {"desktop", {1024, 768}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, "16.0", true},
    };
    return list;
}

std::optional<DeviceProfile> Device::named(std::string_view name) {
    for (const auto& p : profiles())
        if (p.name == name) return p;
    return std::nullopt;
}

const DeviceProfile& Device::profile() { return state().profile; }

void Device::useProfile(const DeviceProfile& profile) {
    state().profile = profile;
    state().resized.reset();
    state().orientation = InterfaceOrientation::Portrait;
    ModelObserver::notifyChanged();
}

InterfaceOrientation Device::orientation() { return state().orientation; }

Size Device::screenSize() {
    // A size set by resizeScreen is used as it is, without swapping for orientation.
    if (state().resized) return *state().resized;
    Size s = state().profile.portraitSize;
    // The 390 by 844 phone becomes 844 by 390 in landscape.
    return isLandscape(state().orientation) ? Size{s.height, s.width} : s;
}

EdgeInsets Device::safeAreaInsets() {
    const auto& p = state().profile;
    switch (state().orientation) {
    case InterfaceOrientation::LandscapeLeft: return p.landscapeSafeArea;
    case InterfaceOrientation::LandscapeRight: {
        // Works on a copy, so the profile keeps its landscape-left values. The built-in profiles
        // have equal left and right insets; the swap matters for a profile with unequal ones.
        EdgeInsets e = p.landscapeSafeArea;
        std::swap(e.left, e.right);
        return e;
    }
    default: return p.portraitSafeArea;
    }
}

double Device::statusBarHeight() { return isLandscape(state().orientation) ? 0 : state().profile.statusBarHeight; }

bool Device::rotateTo(InterfaceOrientation orientation) {
    if (state().profile.resizable) return false;  // a desktop window does not turn
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> root = window ? window->rootViewController() : nullptr;
    // With no key window or no root controller nobody can object, and the turn is accepted.
    if (auto authority = orientationAuthority(root)) {
        if ((authority->supportedInterfaceOrientations() & maskFor(orientation)) == 0) return false;
    }
    // Recorded only once the turn is accepted, so a refused one does not change where
    // followSupportedOrientations will return to.
    state().held = orientation;
    applyOrientation(orientation);
    return true;
}

void Device::followSupportedOrientations() {
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> root = window ? window->rootViewController() : nullptr;
    auto authority = orientationAuthority(root);
    if (!authority) return;
    const auto mask = authority->supportedInterfaceOrientations();
    // Example: held in portrait, a landscape-only screen (mask 24) appears. 24 & 2 is 0 for both
    // the held and the current orientation, so the loop below picks landscape left (16). Once that
    // screen has gone and the mask is 26, the held portrait matches here and the interface turns
    // back. held itself is not changed by any of this.
    if (mask & maskFor(state().held)) {
        applyOrientation(state().held);
        return;
    }
    if (mask & maskFor(state().orientation)) return;
    for (auto candidate : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft,
                           InterfaceOrientation::LandscapeRight, InterfaceOrientation::PortraitUpsideDown}) {
        if (mask & maskFor(candidate)) {
            applyOrientation(candidate);
            return;
        }
    }
}

bool Device::resizeScreen(Size size) {
    // Written as a negated test so that a NaN width or height is refused as well as zero and
    // negative ones.
    if (!state().profile.resizable || !(size.width > 0 && size.height > 0)) return false;
    // An unchanged size succeeds without a layout pass or a change notification.
    if (size == screenSize()) return true;
    state().resized = size;
    applyScreenBounds();
    return true;
}

namespace {
std::function<void(InterfaceOrientation)>& orientationObserver() {
    static std::function<void(InterfaceOrientation)> observer;
    return observer;
}
} // namespace

void Device::setOrientationObserver(std::function<void(InterfaceOrientation)> observer) {
    orientationObserver() = std::move(observer);
}

void Device::applyOrientation(InterfaceOrientation orientation) {
    // Stopping on an equal orientation spares followSupportedOrientations a needless layout and
    // observer call when nothing turns.
    if (orientation == state().orientation || state().profile.resizable) return;
    state().orientation = orientation;
    // The orientation must be stored before this call, because screenSize() reads it. The observer
    // comes last and so finds the frames already updated.
    applyScreenBounds();
    if (orientationObserver()) orientationObserver()(orientation);
}

void Device::applyScreenBounds() {
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> root = window ? window->rootViewController() : nullptr;
    if (window) {
        Rect bounds{{0, 0}, screenSize()};
        window->setFrame(bounds);
        for (auto c = root; c; c = c->presentedViewController()) {
            // Skipped so that a size change does not ask for the view of a controller that has not
            // loaded it.
            if (!c->isViewLoaded()) continue;
            auto style = c->modalPresentationStyle();
            // The root fills the screen whatever its style. Presented controllers with other
            // styles keep their frame here.
            bool fills = c == root || style == ModalPresentationStyle::FullScreen ||
                         style == ModalPresentationStyle::Automatic || style == ModalPresentationStyle::OverFullScreen;
            if (fills) c->view()->setFrame(bounds);
        }
        window->setNeedsLayoutInSubtree();
        window->layoutIfNeeded();
    }
    // Sent even without a key window, since the screen size has changed all the same.
    ModelObserver::notifyChanged();
}

void Device::reset() {
    state().profile = profiles().front();
    state().resized.reset();
    state().orientation = InterfaceOrientation::Portrait;
    state().held = InterfaceOrientation::Portrait;
}

} // namespace platform::ui
