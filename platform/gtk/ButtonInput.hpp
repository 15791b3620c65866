#pragma once

#include "platform/ui/Geometry.hpp"

#include <gtk/gtk.h>

#include <functional>

namespace platform::ui {
class TouchInput;
}

namespace platform::gtk {

// Feeds one pointer on a button's widget to the model as a touch: press is
// down, motion is move, release is up, a broken grab is cancel; all in
// window coordinates (those of `stage`). The model tells a tap from a drag
// (its pan recogniser begins after 10 points and cancels the tap), so the
// widget never decides anything itself.
void attachTouchInput(GtkWidget* widget, GtkWidget* stage, std::function<ui::TouchInput*()> touch);

} // namespace platform::gtk
