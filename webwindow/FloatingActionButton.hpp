#pragma once

#include "platform/ui/Button.hpp"
#include "platform/ui/Geometry.hpp"
#include "platform/ui/Layout.hpp"

#include <memory>
#include <vector>

// The window's floating close button and the arithmetic of dragging it.
namespace app::fab {

inline constexpr double kSize = 60.0;
inline constexpr double kEdgeGap = 2.0;     // from the trailing edge and above the safe area's middle at rest,
                                            // and from the side edge after a snap
inline constexpr double kSnapDuration = 0.3;

// Custom type, the "backlobby" image (a drawn close glyph when the app has
// none), clear background, rounded and shadowed.
std::shared_ptr<platform::ui::Button> makeButton();

// Trailing edge 2 inside the root view's, bottom 2 above the middle of its
// safe area, 60 by 60.
std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> restingConstraints(
    const std::shared_ptr<platform::ui::Button>& button, const std::shared_ptr<platform::ui::View>& root);

// Where the centre may go: inside the safe area of a root view of `bounds`.
struct Limits {
    double minX, maxX, minY, maxY;
};
Limits limits(platform::ui::EdgeInsets insets, platform::ui::Size bounds, platform::ui::Size button);

// lo when c <= lo, then hi when hi is below that; so lo > hi gives hi.
double clamp(double c, double lo, double hi);

// The centre x a drag ending at centreX snaps to: the right side when strictly
// right of the screen's middle, else the left.
double snapTargetX(double centreX, double screenWidth, platform::ui::EdgeInsets insets, double buttonWidth);

} // namespace app::fab
