/*
 * Two fixed four-step cycles over the interface orientations, each the exact inverse of the other,
 * so a turn one way followed by a turn the other way ends where it began.
 */
#include "platform/gtk/Rotation.hpp"

namespace platform::gtk {

using ui::InterfaceOrientation;

InterfaceOrientation rotatedLeft(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::Portrait: return InterfaceOrientation::LandscapeLeft;
    case InterfaceOrientation::LandscapeLeft: return InterfaceOrientation::PortraitUpsideDown;
    case InterfaceOrientation::PortraitUpsideDown: return InterfaceOrientation::LandscapeRight;
    case InterfaceOrientation::LandscapeRight: return InterfaceOrientation::Portrait;
    }
    // Reached only for a value that has no case above, such as one cast from an integer; the
    // result is then portrait.
    return InterfaceOrientation::Portrait;
}

InterfaceOrientation rotatedRight(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::Portrait: return InterfaceOrientation::LandscapeRight;
    case InterfaceOrientation::LandscapeRight: return InterfaceOrientation::PortraitUpsideDown;
    case InterfaceOrientation::PortraitUpsideDown: return InterfaceOrientation::LandscapeLeft;
    case InterfaceOrientation::LandscapeLeft: return InterfaceOrientation::Portrait;
    }
    return InterfaceOrientation::Portrait;
}

} // namespace platform::gtk
