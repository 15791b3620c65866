#pragma once

#include "platform/ui/Geometry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// Values as the phone toolkit numbers them.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

using InterfaceOrientationMask = unsigned;
namespace OrientationMask {
inline constexpr InterfaceOrientationMask Portrait = 1u << 1;            // 2
inline constexpr InterfaceOrientationMask PortraitUpsideDown = 1u << 2;  // 4
inline constexpr InterfaceOrientationMask LandscapeRight = 1u << 3;      // 8
inline constexpr InterfaceOrientationMask LandscapeLeft = 1u << 4;       // 16
inline constexpr InterfaceOrientationMask Landscape = LandscapeLeft | LandscapeRight;  // 24
inline constexpr InterfaceOrientationMask All = Portrait | PortraitUpsideDown | Landscape;  // 30
inline constexpr InterfaceOrientationMask AllButUpsideDown = Portrait | Landscape;  // 26
} // namespace OrientationMask

InterfaceOrientationMask maskFor(InterfaceOrientation orientation);
bool isLandscape(InterfaceOrientation orientation);

struct DeviceProfile {
    std::string name;
    Size portraitSize;               // screen in points, portrait
    double statusBarHeight = 0;      // portrait; landscape hides the status bar
    EdgeInsets portraitSafeArea;
    EdgeInsets landscapeSafeArea;    // for landscape left; mirrored for right
    std::string systemVersion;
    // A desktop window: any size the user gives it, one orientation, no
    // status bar or insets; portraitSize is only the first size.
    bool resizable = false;
};

// The simulated device: which profile, which orientation. Main thread only.
class Device {
public:
    static const std::vector<DeviceProfile>& profiles();  // first is the default
    static std::optional<DeviceProfile> named(std::string_view name);

    static const DeviceProfile& profile();
    static void useProfile(const DeviceProfile& profile);  // also resets to portrait
    static InterfaceOrientation orientation();

    static Size screenSize();          // for the current orientation
    static EdgeInsets safeAreaInsets(); // for the current orientation
    static double statusBarHeight();   // for the current orientation

    // Asks the key window's top-most presented controller for its supported
    // orientations; refuses (false) if the new orientation is not in the mask.
    // Otherwise swaps the screen bounds, resizes the key window, its root view
    // and full-screen presented views, and runs a layout pass.
    static bool rotateTo(InterfaceOrientation orientation);

    // A resizable profile's window took a new size: the screen takes it, the
    // key window, its root view and full-screen presented views follow and a
    // layout pass runs. False (nothing changes) for the phone profiles.
    static bool resizeScreen(Size size);

    // After a presentation or dismissal: the interface turns to the way the
    // device is held if the top-most controller allows it, else stays if
    // allowed, else takes the first allowed of portrait, landscape left,
    // landscape right, upside down (a landscape-only screen comes up in
    // landscape and the app turns back once it has gone).
    static void followSupportedOrientations();

    static void reset();  // default profile, portrait (tests)

    // Called after every change of orientation(), on the main thread (one
    // observer; an empty function removes it).
    static void setOrientationObserver(std::function<void(InterfaceOrientation)> observer);

private:
    static void applyOrientation(InterfaceOrientation orientation);
    static void applyScreenBounds();
};

} // namespace platform::ui
