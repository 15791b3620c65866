/*
 * Offers one shared screen whose bounds are read afresh from the device.
 */
#include "platform/ui/Screen.hpp"

#include "platform/ui/Device.hpp"

namespace platform::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const { return Rect{{0, 0}, Device::screenSize()}; }

} // namespace platform::ui
