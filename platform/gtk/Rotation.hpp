#pragma once

#include "platform/ui/Device.hpp"

namespace platform::gtk {

// Ctrl+Left turns the interface a quarter to the left, Ctrl+Right to the
// right: portrait → landscape left → upside down → landscape right →
// portrait, and back the other way. Whether the step is allowed is the
// model's call (Device::rotateTo).
ui::InterfaceOrientation rotatedLeft(ui::InterfaceOrientation orientation);
ui::InterfaceOrientation rotatedRight(ui::InterfaceOrientation orientation);

} // namespace platform::gtk
