#pragma once

#include "platform/ui/Geometry.hpp"

namespace platform::ui {

class Screen {
public:
    static Screen& main();
    // Origin zero, the device's screen size in the current orientation.
    Rect bounds() const;
};

} // namespace platform::ui
